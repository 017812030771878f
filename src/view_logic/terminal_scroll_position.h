#pragma once

#include <QtGlobal>

namespace quillon {

// Where a terminal view stands in the model's line store, kept as a line
// number so that output arriving while the user reads older lines does not
// move them. Line numbers come from TerminalModel::scrolledLineCount(): store
// index i is line (scrolled - stored + i). Plain arithmetic, no widgets.
class TerminalScrollPosition {
public:
    // Takes the model's figures after any change and clamps the position to
    // the lines still stored. A view at the bottom stays at the bottom.
    void sync(qint64 scrolled, int stored, int modelRows, int visibleRows);

    // The scroll bar: 0 is the oldest stored line, maximum() the bottom.
    int value() const { return int(_top - oldest()); }
    int maximum() const { return _maximum; }
    // Moves to `value` (clamped); at the maximum the view follows new output.
    void setValue(int value);

    bool isFollowing() const { return _following; }
    // Line number of the first visible row.
    qint64 topLine() const { return _top; }
    qint64 oldest() const { return _scrolled - _stored; }

private:
    qint64 _scrolled = 0;
    int _stored = 0;
    int _maximum = 0;
    qint64 _top = 0;
    bool _following = true;
};

}  // namespace quillon
