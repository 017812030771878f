/*
 * Turns a scroll and a set of damaged lines into the rows a terminal view has to paint, with
 * addRows keeping the list sorted and merged as both sources feed it.
 */
#include "view_logic/terminal_repaint_plan.h"

#include <algorithm>

namespace quillon {

namespace {

void addRows(std::vector<TerminalRowSpan>& rows, int first, int last) {
    if (last < first) {
        return;
    }
    // Finds the first span that ends no earlier than the row before first, so spans that merely
    // touch are merged too: {0, 2} plus rows 3 to 4 gives {0, 4}.
    auto it = std::lower_bound(rows.begin(), rows.end(), first,
                               [](const TerminalRowSpan& s, int row) { return s.last + 1 < row; });
    auto end = it;
    while (end != rows.end() && end->first <= last + 1) {
        first = std::min(first, end->first);
        last = std::max(last, end->last);
        ++end;
    }
    it = rows.erase(it, end);
    rows.insert(it, TerminalRowSpan{first, last});
}

}  // namespace

TerminalRepaintPlan TerminalRepaintPlan::make(qint64 paintedTop, qint64 top, int visibleRows,
                                              const TerminalDamage& damage) {
    TerminalRepaintPlan plan;
    if (visibleRows <= 0) {
        return plan;
    }
    const qint64 moved = top - paintedTop;
    if (damage.isAll() || moved >= visibleRows || moved <= -visibleRows) {
        plan.all = true;
        plan.rows.push_back({0, visibleRows - 1});
        return plan;
    }
    plan.scrollRows = int(moved);
    if (moved > 0) {
        // Moving 3 lines down in a view of 24 uncovers rows 21 to 23.
        addRows(plan.rows, visibleRows - int(moved), visibleRows - 1);
    } else if (moved < 0) {
        addRows(plan.rows, 0, int(-moved) - 1);
    }
    // Damage is in line numbers, so top is subtracted and parts outside the view are cut off.
    for (const TerminalDamage::Span& span : damage.spans()) {
        const qint64 first = std::max<qint64>(span.first - top, 0);
        const qint64 last = std::min<qint64>(span.last - top, visibleRows - 1);
        if (first <= last) {
            addRows(plan.rows, int(first), int(last));
        }
    }
    return plan;
}

}  // namespace quillon
