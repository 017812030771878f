#pragma once

#include <QtGlobal>

#include <algorithm>
#include <utility>

namespace quillon {

// A place in the text of a traffic view: a line that keeps its number while
// lines arrive or drop out (a recorded index, a terminal line number) and an
// offset between two characters or cells of that line.
struct TextPosition {
    qint64 line = 0;
    qint64 offset = 0;
    auto operator<=>(const TextPosition&) const = default;
};

// The stretch of text the user chose, from the anchor where it started to the
// caret where it ends, in reading order. A small value: the text is built
// only when copied, so selecting a million lines costs nothing. Active once
// started (a caret for the keyboard) until cleared; empty while the anchor
// and the caret meet. Any thread, no widgets.
class TextSelection {
public:
    void start(TextPosition at) {
        _anchor = _caret = at;
        _active = true;
    }
    void extendTo(TextPosition at) {
        if (!_active) {
            _anchor = at;
        }
        _caret = at;
        _active = true;
    }
    void set(TextPosition anchor, TextPosition caret) {
        _anchor = anchor;
        _caret = caret;
        _active = true;
    }
    void clear() { *this = {}; }

    bool isActive() const { return _active; }
    bool isEmpty() const { return !_active || _anchor == _caret; }
    TextPosition anchor() const { return _anchor; }
    TextPosition caret() const { return _caret; }
    TextPosition begin() const { return std::min(_anchor, _caret); }
    TextPosition end() const { return std::max(_anchor, _caret); }

    // Whether any of `line` is selected, its break included.
    bool touches(qint64 line) const {
        return !isEmpty() && line >= begin().line && line <= end().line;
    }
    // The selected offsets [first, last) of a line of `length` characters,
    // clamped to it; {0, 0} when none. An offset beyond the length (a caret
    // put "at the end" without knowing the length) means the end.
    std::pair<qint64, qint64> rangeOn(qint64 line, qint64 length) const;
    // Whether the selection runs on past the end of `line` into the next.
    bool coversBreakAfter(qint64 line) const { return touches(line) && line < end().line; }

private:
    TextPosition _anchor;
    TextPosition _caret;
    bool _active = false;
};

}  // namespace quillon
