#pragma once

#include "view_logic/row_heights.h"

#include <QtGlobal>

namespace quillon {

// RowHeights for a list that grows at both ends: rows are appended below as
// new lines arrive and prepended above while an index of older lines is still
// being built. Rows count from the top (row 0 is the oldest); prepending
// shifts every row number by one. The rows above the first appended one are
// kept in a second RowHeights in reverse order, so both ends grow in O(log n).
// A plain class; used on the thread of the view that owns it.
class TwoWayRowHeights {
public:
    qsizetype size() const { return _above.size() + _below.size(); }
    bool isEmpty() const { return size() == 0; }
    void clear();

    void append(int height) { _below.append(height); }
    void prepend(int height) { _above.append(height); }

    int height(qsizetype row) const;
    bool isMeasured(qsizetype row) const;
    // Replaces the height of `row` by a measured one.
    void setMeasured(qsizetype row, int height);

    qint64 total() const { return _above.total() + _below.total(); }
    // Offset of the top of `row` (total() for row == size()).
    qint64 top(qsizetype row) const;
    // The row that covers offset `y`; offsets outside the rows give the
    // first or last row; -1 when there are no rows.
    qsizetype rowAt(qint64 y) const;

    // Every height replaced by a new estimate, all marked unmeasured.
    template <class F>
    void reestimate(F estimate) {
        const qsizetype above = _above.size();
        _above.reestimate([&](qsizetype k) { return estimate(above - 1 - k); });
        _below.reestimate([&](qsizetype k) { return estimate(above + k); });
    }

private:
    RowHeights _above;  // rows above the first appended one, nearest first
    RowHeights _below;  // the appended rows, top to bottom
};

}  // namespace quillon
