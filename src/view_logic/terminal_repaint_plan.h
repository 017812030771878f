#pragma once

#include "provider/terminal_damage.h"
#include "provider/terminal_model.h"

#include <QtGlobal>

#include <vector>

namespace quillon {

// What a terminal view does with its painted pixels when the lines in view or
// their contents changed: move the pixels of lines still in view by whole
// rows, then paint the rows that came into view or whose line changed. Plain
// arithmetic over line numbers, no widgets.
struct TerminalRepaintPlan {
    bool all = false;    // paint every row; nothing on screen can be kept
    int scrollRows = 0;  // > 0: the painted rows move up by this many rows
    // Visible rows (0 = top) to paint after the move: ascending, disjoint.
    std::vector<TerminalRowSpan> rows;

    // `paintedTop` is the line at the top of what is on screen, `top` the line
    // the view shows now; `damage` the lines whose contents changed.
    static TerminalRepaintPlan make(qint64 paintedTop, qint64 top, int visibleRows,
                                    const TerminalDamage& damage);
};

}  // namespace quillon
