/*
 * Works out which columns of a terminal line a selection covers and builds its text; text() asks
 * columnsOn() about each stored line, so both share one set of edge rules.
 */
#include "pages/main_window/terminal_selection.h"

#include "provider/terminal_model.h"

#include <algorithm>
#include <vector>

namespace quillon {

std::pair<int, int> TerminalSelection::columnsOn(qint64 line, int cols) const {
    if (isEmpty()) {
        return {0, 0};
    }
    const TerminalPoint from = begin();
    const TerminalPoint to = end();
    if (line < from.line || line > to.line) {
        return {0, 0};
    }
    // Clamping to cols keeps indexes inside a narrower row: columns 5 to 10 of a 3-cell row give
    // {3, 3}, which is empty.
    const int first = line == from.line ? std::min(from.col, cols) : 0;
    const int last = line == to.line ? std::min(to.col, cols) : cols;
    return {first, std::max(first, last)};
}

QString TerminalSelection::text(const TerminalModel& model) const {
    if (isEmpty()) {
        return {};
    }
    // Absolute number of the oldest stored line: with 1000 scrolled and 200 kept it is 800, which
    // is index 0 for lineCells().
    const qint64 oldest = model.scrolledLineCount() - model.scrollbackCount();
    const qint64 newest = oldest + model.lineCount() - 1;
    const qint64 first = std::max(begin().line, oldest);
    const qint64 last = std::min(end().line, newest);
    QString out;
    std::vector<TerminalGridCell> cells;
    for (qint64 line = first; line <= last; ++line) {
        model.lineCells(int(line - oldest), cells);
        const auto [from, to] = columnsOn(line, int(cells.size()));
        QString row;
        for (int col = from; col < to; ++col) {
            const TerminalGridCell& cell = cells[std::size_t(col)];
            if (cell.width == 0) {
                continue;  // the second half of a wide character
            }
            if (cell.ch == 0) {
                row += QLatin1Char(' ');
            } else {
                const char32_t code = cell.ch;
                row += QString::fromUcs4(&code, 1);
            }
        }
        while (row.endsWith(QLatin1Char(' '))) {
            row.chop(1);
        }
        // Separating before the row keeps blank lines in the middle and adds no newline after the
        // last row.
        if (line != first) {
            out += QLatin1Char('\n');
        }
        out += row;
    }
    return out;
}

}  // namespace quillon
