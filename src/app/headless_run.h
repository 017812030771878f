#pragma once

#include "app/command_line.h"

namespace quillon {

// Exit statuses of a headless run.
enum HeadlessExit { kRunPassed = 0, kRunFailed = 1, kRunBadInput = 2, kRunNoLink = 3 };

// `quillon_2 --run FILE --tcp|--serial ...`: connects, runs the command file
// as a sequence with no window and prints, time-stamped, one line per step
// and every received line on standard output; the reason of a failure goes
// to standard error. Reads the settings files and writes none. Uses only the
// layers below the screens. Returns the exit status.
int runHeadless(int argc, char** argv, const CommandLine& line);

}  // namespace quillon
