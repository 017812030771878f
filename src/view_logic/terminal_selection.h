#pragma once

#include "view_logic/text_selection.h"

#include <QString>

namespace quillon {

class TerminalModel;

// The text of `selection` over the terminal's line store (positions are line
// numbers, see TerminalScrollPosition, and column boundaries 0..cols): the
// lines still stored, one per row without trailing blanks, joined by "\n".
QString terminalSelectionText(const TerminalModel& model, const TextSelection& selection);

}  // namespace quillon
