/*
 * Packs ascending line numbers into blocks and searches them. New numbers gather uncompressed in
 * _tail; when it holds 64, sealTail() appends them to _bytes and records where and how in _blocks.
 * Reads pick a block by index and turn to the tail when that index equals the number of sealed
 * blocks, so sealing must add the block and empty the tail together.
 */
#include "model/compact_line_index.h"

#include <algorithm>

namespace quillon {

void CompactLineIndex::sealTail() {
    const quint32 base = _tail[0];
    // The numbers ascend, so the last offset is the largest and alone decides the width: 300 means
    // 2 bytes for each number of the block.
    const quint32 span = _tail[std::size_t(kBlock - 1)] - base;
    Block block{_bytes.size(), base, 4};
    if (span == quint32(kBlock - 1)) {
        block.width = 0;  // every line of the range: nothing to store
    } else if (span <= 0xFF) {
        block.width = 1;
    } else if (span <= 0xFFFF) {
        block.width = 2;
    }
    const std::size_t needed = _bytes.size() + std::size_t(kBlock) * block.width;
    if (needed > _bytes.capacity()) {
        _bytes.reserve(needed + needed / 4);  // a quarter spare, not a doubling
    }
    _bytes.resize(needed);
    quint8* at = _bytes.data() + block.offset;
    for (std::size_t j = 0; j < std::size_t(kBlock); ++j) {
        const quint32 d = _tail[j] - base;
        switch (block.width) {
            case 0:
                break;
            case 1:
                at[j] = quint8(d);
                break;
            case 2: {
                const auto d16 = quint16(d);
                std::memcpy(at + 2 * j, &d16, 2);
                break;
            }
            default:
                std::memcpy(at + 4 * j, &d, 4);
                break;
        }
    }
    _blocks.push_back(block);
    _tailSize = 0;
}

qsizetype CompactLineIndex::lower_bound(quint32 line) const {
    // The last sealed block whose first number is below `line`, then within.
    const auto it = std::partition_point(_blocks.begin(), _blocks.end(),
                                         [line](const Block& b) { return b.base < line; });
    // If block 2 is the first with a base not below `line`, the answer lies in block 1 or is the
    // start of block 2, so positions 64 to 128 are searched. Duplicates that cross the border are
    // found as well.
    qsizetype lo = it == _blocks.begin() ? 0 : qsizetype(it - _blocks.begin() - 1) * kBlock;
    qsizetype hi = it == _blocks.end() ? _size : qsizetype(it - _blocks.begin()) * kBlock;
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if ((*this)[mid] < line) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

void CompactLineIndex::clear() {
    // Swapping with an empty vector frees the storage, which clear() on the vector would keep.
    std::vector<Block>().swap(_blocks);
    std::vector<quint8>().swap(_bytes);
    _tailSize = 0;
    _size = 0;
}

std::size_t CompactLineIndex::memoryUsage() const {
    return sizeof(*this) + _blocks.capacity() * sizeof(Block) + _bytes.capacity();
}

std::vector<quint32> CompactLineIndex::toVector() const {
    std::vector<quint32> out;
    out.reserve(std::size_t(_size));
    for (qsizetype i = 0; i < _size; ++i) {
        out.push_back((*this)[i]);
    }
    return out;
}

}  // namespace quillon
