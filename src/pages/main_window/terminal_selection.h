#pragma once

#include <QString>
#include <QtGlobal>

#include <utility>

namespace quillon {

class TerminalModel;

// A point between two cells of the line store: a line number (see
// TerminalScrollPosition) and a column boundary 0..cols.
struct TerminalPoint {
    qint64 line = 0;
    int col = 0;
    auto operator<=>(const TerminalPoint&) const = default;
};

// The stretch of text the user dragged over, from anchor to caret in reading
// order, across the scroll-back and the screen. Plain data; the text is built
// only when copied. Event loop thread.
class TerminalSelection {
public:
    void start(TerminalPoint at) { _anchor = _caret = at; }
    void extendTo(TerminalPoint at) { _caret = at; }
    void clear() { _anchor = _caret = {}; }
    bool isEmpty() const { return _anchor == _caret; }

    TerminalPoint begin() const { return std::min(_anchor, _caret); }
    TerminalPoint end() const { return std::max(_anchor, _caret); }

    // The selected columns [first, last) of `line`; empty when none.
    std::pair<int, int> columnsOn(qint64 line, int cols) const;

    // The selected text of the lines still stored, one line per row without
    // trailing blanks, joined by "\n".
    QString text(const TerminalModel& model) const;

private:
    TerminalPoint _anchor;
    TerminalPoint _caret;
};

}  // namespace quillon
