#include "view_logic/two_way_row_heights.h"

#include <algorithm>

namespace quillon {

void TwoWayRowHeights::clear() {
    _above.clear();
    _below.clear();
}

int TwoWayRowHeights::height(qsizetype row) const {
    const qsizetype above = _above.size();
    return row < above ? _above.height(above - 1 - row) : _below.height(row - above);
}

bool TwoWayRowHeights::isMeasured(qsizetype row) const {
    const qsizetype above = _above.size();
    return row < above ? _above.isMeasured(above - 1 - row) : _below.isMeasured(row - above);
}

void TwoWayRowHeights::setMeasured(qsizetype row, int height) {
    const qsizetype above = _above.size();
    if (row < above) {
        _above.setMeasured(above - 1 - row, height);
    } else {
        _below.setMeasured(row - above, height);
    }
}

qint64 TwoWayRowHeights::top(qsizetype row) const {
    row = std::clamp<qsizetype>(row, 0, size());
    const qsizetype above = _above.size();
    if (row >= above) {
        return _above.total() + _below.top(row - above);
    }
    // The rows from `row` down to the first appended one are the first
    // above - row entries of _above.
    return _above.total() - _above.top(above - row);
}

qsizetype TwoWayRowHeights::rowAt(qint64 y) const {
    const qsizetype n = size();
    if (n == 0) {
        return -1;
    }
    if (y <= 0) {
        return 0;
    }
    if (y >= total()) {
        return n - 1;
    }
    const qint64 aboveTotal = _above.total();
    const qsizetype above = _above.size();
    if (y >= aboveTotal) {
        return above + _below.rowAt(y - aboveTotal);
    }
    // Measured upwards from the first appended row, y lies `up` pixels above
    // it: inside the entry k of _above with top(k) <= up - 1 < top(k + 1).
    const qint64 up = aboveTotal - y;
    return above - 1 - _above.rowAt(up - 1);
}

}  // namespace quillon
