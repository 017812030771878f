#pragma once

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quillon {

// An ascending list of line numbers, as long as a collection may be, kept in
// a fraction of a plain vector's memory: blocks of 64 numbers store their
// first number once and the rest as offsets from it in 0 (consecutive
// lines), 1, 2 or 4 bytes each, with O(1) reads.
class CompactLineIndex {
public:
    static constexpr int kShift = 6;
    static constexpr qsizetype kBlock = qsizetype(1) << kShift;

    qsizetype size() const { return _size; }
    bool empty() const { return _size == 0; }

    // `line` must be at least back().
    void push_back(quint32 line) {
        Q_ASSERT(_size == 0 || line >= back());
        _tail[std::size_t(_tailSize++)] = line;
        ++_size;
        if (_tailSize == kBlock) {
            sealTail();
        }
    }

    quint32 operator[](qsizetype i) const {
        Q_ASSERT(i >= 0 && i < _size);
        const auto b = std::size_t(i >> kShift);
        const auto j = std::size_t(i & (kBlock - 1));
        if (b == _blocks.size()) {
            return _tail[j];
        }
        const Block& block = _blocks[b];
        const quint8* at = _bytes.data() + block.offset;
        switch (block.width) {
            case 0:
                return block.base + quint32(j);
            case 1:
                return block.base + at[j];
            case 2: {
                quint16 d;
                std::memcpy(&d, at + 2 * j, 2);
                return block.base + d;
            }
            default: {
                quint32 d;
                std::memcpy(&d, at + 4 * j, 4);
                return block.base + d;
            }
        }
    }
    quint32 back() const { return (*this)[_size - 1]; }

    // The position of the first number not less than `line` (size() if none).
    qsizetype lower_bound(quint32 line) const;

    void clear();
    // Bytes held.
    std::size_t memoryUsage() const;
    std::vector<quint32> toVector() const;

private:
    struct Block {
        std::uint64_t offset;  // into _bytes
        quint32 base;
        quint32 width;  // bytes per offset; 0: the numbers follow each other
    };
    void sealTail();

    std::vector<Block> _blocks;
    std::vector<quint8> _bytes;
    std::array<quint32, std::size_t(kBlock)> _tail{};
    qsizetype _tailSize = 0;
    qsizetype _size = 0;
};

}  // namespace quillon
