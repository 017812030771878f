/*
 * Builds the copied text of a terminal selection by walking its lines in the store, taking the
 * selected cells of each and joining the trimmed rows.
 */
#include "view_logic/terminal_selection.h"

#include "provider/terminal_model.h"

#include <algorithm>
#include <vector>

namespace quillon {

QString terminalSelectionText(const TerminalModel& model, const TextSelection& selection) {
    if (selection.isEmpty()) {
        return {};
    }
    const qint64 oldest = model.scrolledLineCount() - model.scrollbackCount();
    const qint64 newest = oldest + model.lineCount() - 1;
    // Selected lines outside the store are skipped; if none are left, first exceeds last and the
    // text is empty.
    const qint64 first = std::max(selection.begin().line, oldest);
    const qint64 last = std::min(selection.end().line, newest);
    QString out;
    std::vector<TerminalGridCell> cells;
    for (qint64 line = first; line <= last; ++line) {
        model.lineCells(int(line - oldest), cells);
        const auto [from, to] = selection.rangeOn(line, qint64(cells.size()));
        QString row;
        for (qint64 col = from; col < to; ++col) {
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
        // Unset cells and real spaces are trimmed alike, as both were added as a space.
        while (row.endsWith(QLatin1Char(' '))) {
            row.chop(1);
        }
        // Put before each row but the first, so no break trails the text and blank lines in
        // between are kept.
        if (line != first) {
            out += QLatin1Char('\n');
        }
        out += row;
    }
    return out;
}

}  // namespace quillon
