/*
 * Maps between visual lines and what they show, at two levels. LineWrap::wrap builds running
 * totals of visual lines for one entry, which span then searches; the two free functions convert
 * between scroll values and rows, and are inverses for positions within the list.
 */
#include "view_logic/line_wrap.h"

#include <algorithm>

namespace quillon {

void LineWrap::wrap(const std::vector<qint64>& hardStarts, qint64 length, int columns) {
    _columns = std::max(1, columns);
    _length = length;
    // hardEnd reads _hardStarts and _length, so both are set before the loop; an empty list counts
    // as one line at 0.
    _hardStarts = hardStarts.empty() ? std::vector<qint64>{0} : hardStarts;
    _visualStarts.assign(_hardStarts.size() + 1, 0);
    for (std::size_t h = 0; h < _hardStarts.size(); ++h) {
        const qint64 chars = std::max<qint64>(0, hardEnd(h) - _hardStarts[h]);
        // Rounds up: 25 characters at 10 columns take 3 visual lines, and an empty line still
        // takes 1.
        _visualStarts[h + 1] =
            _visualStarts[h] + std::max<qint64>(1, (chars + _columns - 1) / _columns);
    }
}

std::pair<qint64, qint64> LineWrap::span(qint64 v) const {
    const auto it = std::upper_bound(_visualStarts.begin(), _visualStarts.end(), v);
    const std::size_t h = std::size_t(std::max<std::ptrdiff_t>(0, it - _visualStarts.begin() - 1));
    if (h >= _hardStarts.size()) {
        return {_length, _length};
    }
    const qint64 from = _hardStarts[h] + (v - _visualStarts[h]) * _columns;
    return {from, std::max(from, std::min(from + _columns, hardEnd(h)))};
}

qint64 scrollValueOf(qsizetype row, qint64 sub, const std::vector<RowExtra>& extras) {
    qint64 above = 0;
    for (const RowExtra& e : extras) {
        if (e.row >= row) {
            break;
        }
        above += e.extra;
    }
    return row + above + sub;
}

std::pair<qsizetype, qint64> rowAtScrollValue(qint64 value, const std::vector<RowExtra>& extras,
                                              qsizetype rows) {
    if (rows <= 0) {
        return {0, 0};
    }
    value = std::max<qint64>(0, value);
    qint64 above = 0;
    for (const RowExtra& e : extras) {
        const qint64 at = e.row + above;  // where this row's first visual line is
        if (value < at) {
            break;
        }
        // A row fills 1 + extra values, hence the inclusive end: with row 2 having 3 extra lines,
        // values 2 to 5 belong to it.
        if (value <= at + e.extra) {
            return {e.row, value - at};
        }
        above += e.extra;
    }
    return {std::clamp<qsizetype>(value - above, 0, rows - 1), 0};
}

}  // namespace quillon
