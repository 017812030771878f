/*
 * Keeps row heights together with a Fenwick tree of sums over blocks of 256 rows. A lookup uses
 * the tree to reach the right block, then walks the rows inside it. The heights, the tree and the
 * total must change together: append and setMeasured update all three step by step, while
 * rebuildSums derives the sums afresh from the heights.
 */
#include "view_logic/row_heights.h"

#include <algorithm>

namespace quillon {

namespace {
// The lowest set bit, 4 for 12. It is 0 for 0, which would stop addToBlock from advancing, so tree
// positions count from 1.
qsizetype lowBit(qsizetype i) {
    return i & -i;
}
}  // namespace

void RowHeights::clear() {
    _heights.clear();
    _tree.clear();
    _total = 0;
}

void RowHeights::append(int height) {
    const auto h = std::uint32_t(std::max(height, 0)) & kHeightMask;
    const qsizetype row = size();
    _heights.push_back(h);
    _total += h;
    const qsizetype block = row / kBlock;
    if (block == qsizetype(_tree.size())) {
        // A new last node covers (i - lowbit(i), i]; everything but the new
        // block is already summed in the nodes before it.
        const qsizetype i = block + 1;
        // For the fourth block i is 4, so the node takes blocks 1 to 3 plus h; for the third the
        // two prefixes cancel and leave h.
        _tree.push_back(blockPrefix(i - 1) - blockPrefix(i - lowBit(i)) + h);
    } else {
        addToBlock(block, h);
    }
}

void RowHeights::setMeasured(qsizetype row, int height) {
    const auto h = std::uint32_t(std::max(height, 0)) & kHeightMask;
    // Taken before the old height is overwritten. `row` must exist, as nothing here checks it.
    const qint64 delta = qint64(h) - qint64(this->height(row));
    _heights[std::size_t(row)] = h | kMeasured;
    if (delta != 0) {
        _total += delta;
        addToBlock(row / kBlock, delta);
    }
}

qint64 RowHeights::top(qsizetype row) const {
    row = std::clamp<qsizetype>(row, 0, size());
    const qsizetype block = row / kBlock;
    // Row 600 takes the prefix of 2 blocks, then adds rows 512 to 599.
    qint64 sum = blockPrefix(block);
    for (qsizetype r = block * kBlock; r < row; ++r) {
        sum += height(r);
    }
    return sum;
}

qsizetype RowHeights::rowAt(qint64 y) const {
    if (_heights.empty()) {
        return -1;
    }
    if (y <= 0) {
        return 0;
    }
    if (y >= _total) {
        return size() - 1;
    }
    // Descend the tree for the last block whose prefix stays <= y.
    const qsizetype n = qsizetype(_tree.size());
    qsizetype pos = 0;
    qint64 rest = y;
    qsizetype step = 1;
    while (step * 2 <= n) {
        step *= 2;
    }
    for (; step > 0; step /= 2) {
        const qsizetype next = pos + step;
        // With <=, a block that ends exactly at y is passed over, so a boundary offset belongs to
        // the row that starts there.
        if (next <= n && _tree[std::size_t(next - 1)] <= rest) {
            pos = next;
            rest -= _tree[std::size_t(next - 1)];
        }
    }
    // `pos` whole blocks lie above y; walk the rows of the next one.
    qsizetype row = pos * kBlock;
    const qsizetype end = std::min(size(), row + kBlock);
    for (; row < end; ++row) {
        const int h = height(row);
        // Rows of height 0 are never picked here, since `rest` is not below 0.
        if (rest < h) {
            return row;
        }
        rest -= h;
    }
    return std::min(row, size() - 1);
}

void RowHeights::rebuildSums() {
    const qsizetype blocks = (size() + kBlock - 1) / kBlock;
    _tree.assign(std::size_t(blocks), 0);
    _total = 0;
    for (qsizetype row = 0; row < size(); ++row) {
        const int h = height(row);
        _tree[std::size_t(row / kBlock)] += h;
        _total += h;
    }
    // Linear Fenwick construction: each node passes its sum to its parent.
    for (qsizetype i = 1; i <= blocks; ++i) {
        const qsizetype parent = i + lowBit(i);
        if (parent <= blocks) {
            _tree[std::size_t(parent - 1)] += _tree[std::size_t(i - 1)];
        }
    }
}

void RowHeights::addToBlock(qsizetype block, qint64 delta) {
    const qsizetype n = qsizetype(_tree.size());
    for (qsizetype i = block + 1; i <= n; i += lowBit(i)) {
        _tree[std::size_t(i - 1)] += delta;
    }
}

qint64 RowHeights::blockPrefix(qsizetype blocks) const {
    qint64 sum = 0;
    for (qsizetype i = blocks; i > 0; i -= lowBit(i)) {
        sum += _tree[std::size_t(i - 1)];
    }
    return sum;
}

}  // namespace quillon
