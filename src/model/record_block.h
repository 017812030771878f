#pragma once

#include "model/resp_record.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace quillon {

// The index records of a group of consecutive lines, packed: one base address
// and base time stamp for the group, then per line only what differs, each
// field as narrow as the group's largest value allows (none at all when every
// line has the same). Lines whose bytes follow each other keep only where
// each ends (one or two bytes a line for short lines); a group whose bytes
// are scattered keeps a start and a length per line. A long quiet gap, a
// clock going backwards, a 64 MiB line: every record comes back exactly, the
// group just takes wider fields. Any line of a block is read in constant time.
namespace record_block {

// Header: base address (8), base time (8), line count (2), then the widths
// in bytes of the offsets, lengths (0: the lines' bytes follow each other),
// time offsets and flags (0: all the same, kept in the next byte), and one
// spare byte.
inline constexpr std::size_t kCountAt = 16;
inline constexpr std::size_t kOffsetWidthAt = 18;
inline constexpr std::size_t kLengthWidthAt = 19;
inline constexpr std::size_t kTimeWidthAt = 20;
inline constexpr std::size_t kFlagsWidthAt = 21;
inline constexpr std::size_t kCommonFlagsAt = 22;

inline bool validWidth(unsigned width) {
    return width == 0 || width == 1 || width == 2 || width == 4 || width == 8;
}

// Bytes a block of `records` takes.
std::size_t encodedSize(std::span<const RespRecord> records);
// Writes the block of `records` (at most 65535) to `out`, encodedSize() bytes;
// returns them.
std::size_t encode(std::span<const RespRecord> records, char* out);

// The layout of one block, read from its header once for reading many lines.
class Reader {
public:
    static constexpr std::size_t kHeaderBytes = 24;

    // `block`: the start of an encoded block (no alignment needed). A header
    // with unknown field widths reads as empty.
    Reader() = default;
    explicit Reader(const char* block);

    std::size_t count() const { return _count; }
    // Bytes of the whole block.
    std::size_t size() const { return _size; }
    RespRecord at(std::size_t i) const;
    bool isCommand(std::size_t i) const { return ((flagsAt(i) >> 2) & 1) != 0; }

private:
    static std::uint64_t load(const char* p, unsigned width) {
        switch (width) {
            case 1:
                return std::uint8_t(*p);
            case 2: {
                std::uint16_t v;
                std::memcpy(&v, p, 2);
                return v;
            }
            case 4: {
                std::uint32_t v;
                std::memcpy(&v, p, 4);
                return v;
            }
            case 8: {
                std::uint64_t v;
                std::memcpy(&v, p, 8);
                return v;
            }
            default:
                return 0;
        }
    }
    unsigned flagsAt(std::size_t i) const {
        return _flags ? unsigned(std::uint8_t(_flags[i])) : _commonFlags;
    }

    std::uint64_t _base = 0;
    std::uint64_t _baseTime = 0;
    const char* _offsets = nullptr;  // ends, or starts when scattered
    const char* _lengths = nullptr;  // only when scattered
    const char* _times = nullptr;
    const char* _flags = nullptr;
    std::size_t _count = 0;
    std::size_t _size = kHeaderBytes;
    unsigned _offsetWidth = 0;
    unsigned _lengthWidth = 0;
    unsigned _timeWidth = 0;
    unsigned _commonFlags = 0;
};

inline Reader::Reader(const char* block) {
    const auto width = [&](std::size_t at) { return unsigned(std::uint8_t(block[at])); };
    const unsigned offsetWidth = width(kOffsetWidthAt);
    const unsigned lengthWidth = width(kLengthWidthAt);
    const unsigned timeWidth = width(kTimeWidthAt);
    const unsigned flagsWidth = width(kFlagsWidthAt);
    if (offsetWidth == 0 || !validWidth(offsetWidth) || !validWidth(lengthWidth) ||
        !validWidth(timeWidth) || flagsWidth > 1) {
        return;  // not a block this program wrote
    }
    _base = load(block, 8);
    _baseTime = load(block + 8, 8);
    _count = std::size_t(load(block + kCountAt, 2));
    _offsetWidth = offsetWidth;
    _lengthWidth = lengthWidth;
    _timeWidth = timeWidth;
    _commonFlags = width(kCommonFlagsAt) & 7;
    _offsets = block + kHeaderBytes;
    _lengths = _offsets + _count * offsetWidth;
    _times = _lengths + _count * lengthWidth;
    _flags = flagsWidth != 0 ? _times + _count * timeWidth : nullptr;
    _size = kHeaderBytes + _count * (offsetWidth + lengthWidth + timeWidth + flagsWidth);
}

inline RespRecord Reader::at(std::size_t i) const {
    RespRecord rec{};
    if (i >= _count) {
        return rec;
    }
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    if (_lengthWidth == 0) {
        const std::uint64_t end = load(_offsets + i * _offsetWidth, _offsetWidth);
        start = i == 0 ? 0 : load(_offsets + (i - 1) * _offsetWidth, _offsetWidth);
        length = end >= start ? end - start : 0;
    } else {
        start = load(_offsets + i * _offsetWidth, _offsetWidth);
        length = load(_lengths + i * _lengthWidth, _lengthWidth);
    }
    // An empty line first in its group reads at the base: no byte is read there.
    rec.data = reinterpret_cast<const char*>(std::uintptr_t(_base + start));
    rec.timestampUs = qint64(_baseTime + load(_times + i * _timeWidth, _timeWidth));
    rec.lengthAndFlags =
        (length & RespRecord::kLengthMask) | (std::uint64_t(flagsAt(i)) << RespRecord::kFlagShift);
    return rec;
}

}  // namespace record_block
}  // namespace quillon
