#pragma once

#include <QtGlobal>

#include <cstdint>
#include <deque>
#include <vector>

namespace quillon {

// Heights of the rows of a list with rows of different heights, each either
// an estimate or measured on screen, with the offsets of the rows kept for
// quick lookup: 4 bytes per row plus a sum per block of rows, so a list of
// millions of rows finds the row at a pixel offset, or the offset of a row,
// in a few microseconds, and appending or correcting a row costs O(log n).
// A plain class; used on the thread of the view that owns it.
class RowHeights {
public:
    qsizetype size() const { return qsizetype(_heights.size()); }
    bool isEmpty() const { return _heights.empty(); }
    void clear();

    void append(int height);
    int height(qsizetype row) const { return int(_heights[std::size_t(row)] & kHeightMask); }
    bool isMeasured(qsizetype row) const { return _heights[std::size_t(row)] & kMeasured; }
    // Replaces the height of `row` by a measured one.
    void setMeasured(qsizetype row, int height);

    // Sum of all heights.
    qint64 total() const { return _total; }
    // Offset of the top of `row` (total() for row == size()).
    qint64 top(qsizetype row) const;
    // The row that covers offset `y`; offsets outside the rows give the
    // first or last row; -1 when there are no rows.
    qsizetype rowAt(qint64 y) const;

    // Every height replaced by a new estimate, all marked unmeasured.
    template <class F>
    void reestimate(F estimate) {
        for (std::size_t row = 0; row < _heights.size(); ++row) {
            _heights[row] = std::uint32_t(estimate(qsizetype(row))) & kHeightMask;
        }
        rebuildSums();
    }

private:
    static constexpr std::uint32_t kMeasured = 0x80000000u;
    static constexpr std::uint32_t kHeightMask = 0x7FFFFFFFu;
    static constexpr qsizetype kBlock = 256;

    void rebuildSums();
    // Adds `delta` to the sum of block `block` (0-based) in the tree.
    void addToBlock(qsizetype block, qint64 delta);
    // Sum of blocks [0, blocks).
    qint64 blockPrefix(qsizetype blocks) const;

    // A deque: growing by millions of rows never copies the heights
    // gathered so far (one such copy stalls the window for many frames).
    std::deque<std::uint32_t> _heights;
    std::vector<qint64> _tree;  // Fenwick tree over the block sums, 1-based in spirit
    qint64 _total = 0;
};

}  // namespace quillon
