#pragma once

#include <QtGlobal>

#include <utility>
#include <vector>

namespace quillon {

// One entry of the line view wrapped at a width of whole characters (the
// face has a fixed pitch, so no glyph is measured): its hard lines, each
// taking at least one visual line, and the text offsets each visual line
// shows. A plain class, no widgets.
class LineWrap {
public:
    // The hard lines start at `hardStarts` (the first at 0); each ends one
    // character (its break) before the next starts, the last at `length`.
    void wrap(const std::vector<qint64>& hardStarts, qint64 length, int columns);

    int columns() const { return _columns; }
    qint64 visualCount() const { return _visualStarts.empty() ? 0 : _visualStarts.back(); }
    // Text offsets [from, to) of visual line `v`, 0 <= v < visualCount().
    std::pair<qint64, qint64> span(qint64 v) const;

private:
    qint64 hardEnd(std::size_t h) const {
        return h + 1 < _hardStarts.size() ? _hardStarts[h + 1] - 1 : _length;
    }

    int _columns = 0;
    qint64 _length = 0;
    std::vector<qint64> _hardStarts;
    std::vector<qint64> _visualStarts;  // first visual line of each hard line, then the total
};

// The line view's scroll bar counts visual lines: one for every row, plus
// the extra lines of the rows known to wrap. `extras` lists those rows in
// ascending order with their extra lines.
struct RowExtra {
    qsizetype row = 0;
    qint64 extra = 0;
};
// The scroll value of visual line `sub` of `row`.
qint64 scrollValueOf(qsizetype row, qint64 sub, const std::vector<RowExtra>& extras);
// The row, and the visual line within it, at scroll value `value`, for a
// list of `rows` rows (clamped to it).
std::pair<qsizetype, qint64> rowAtScrollValue(qint64 value, const std::vector<RowExtra>& extras,
                                              qsizetype rows);

}  // namespace quillon
