#pragma once

#include "model/cmd_line.h"
#include "provider/sequence_script.h"

#include <vector>

namespace quillon {

// The stored lines [first, last] (0-based, clamped) of a command file as a
// sequence reads them, numbered from 1 by their place in the file, each with
// what Enter sends for it. No widgets; any thread.
std::vector<SequenceLine> sequenceLines(const std::vector<CmdLine>& lines, qsizetype first = 0,
                                        qsizetype last = -1);

}  // namespace quillon
