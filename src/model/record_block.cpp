/*
 * Packs a group of line records into one compact block: a header, then a column each for offsets,
 * lengths, time stamps and flags. One function works out the narrowest width for each column, and
 * both the size query and the encoder use it, so they agree as long as the records do not change
 * between the two calls. The block holds the address of the lines' bytes, not the bytes, so it is
 * of use only while these stay where they are.
 */
#include "model/record_block.h"

#include <algorithm>
#include <limits>

namespace quillon::record_block {

namespace {

// The three flag bits sit above the length in one field; the mask drops anything higher.
unsigned flagsOf(const RespRecord& rec) {
    return unsigned(rec.lengthAndFlags >> RespRecord::kFlagShift) & 7;
}

std::uint64_t address(const RespRecord& rec) {
    return reinterpret_cast<std::uintptr_t>(rec.data);
}

// The narrowest width holding every value up to `max`.
unsigned widthFor(std::uint64_t max) {
    if (max <= 0xff) {
        return 1;
    }
    if (max <= 0xffff) {
        return 2;
    }
    if (max <= 0xffffffffu) {
        return 4;
    }
    return 8;
}

// What a block of these records looks like, worked out once.
struct Layout {
    std::uint64_t base = 0;
    std::uint64_t baseTime = 0;
    unsigned offsetWidth = 1;
    // 0 means the lines' bytes follow one another and the offsets are line ends; otherwise the
    // offsets are starts and this is at least 1.
    unsigned lengthWidth = 0;
    unsigned timeWidth = 0;
    unsigned flagsWidth = 0;
    // The first line's flags, even when others differ; a flagsWidth of 1 then gives each line its
    // own.
    unsigned commonFlags = 0;

    std::size_t size(std::size_t n) const {
        // Three lines with 1-byte offsets, 2-byte times and no other columns take the header plus
        // 9 bytes.
        return Reader::kHeaderBytes + n * (offsetWidth + lengthWidth + timeWidth + flagsWidth);
    }
};

// One pass over the records: packing runs once per group on the receiving
// thread, so it is kept to a few loads and compares a line.
Layout layoutOf(std::span<const RespRecord> records) {
    Layout layout;
    // Without this, front() below would be undefined and the time limits would keep their starting
    // values.
    if (records.empty()) {
        return layout;
    }
    bool first = true;
    bool contiguous = true;
    std::uint64_t next = 0;
    std::uint64_t lowest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t longest = 0;
    auto earliest = std::numeric_limits<qint64>::max();
    auto latest = std::numeric_limits<qint64>::min();
    const unsigned firstFlags = flagsOf(records.front());
    bool sameFlags = true;
    for (const RespRecord& rec : records) {
        earliest = std::min(earliest, rec.timestampUs);
        latest = std::max(latest, rec.timestampUs);
        sameFlags &= flagsOf(rec) == firstFlags;
        const auto length = std::uint64_t(rec.length());
        // An empty line has no bytes to place, so its address is not looked at and cannot break a
        // run.
        if (length == 0) {
            continue;
        }
        const std::uint64_t at = address(rec);
        if (first) {
            layout.base = at;
            first = false;
        } else {
            // A line of 5 bytes at 1000 makes `next` 1005: a line at 1005 carries the run on, one
            // at 1007 ends it.
            contiguous &= at == next;
        }
        next = at + length;
        lowest = std::min(lowest, at);
        longest = std::max(longest, length);
    }
    // Bytes: one run from the first line on (only where each line ends is
    // kept), or scattered (a start and a length each).
    if (contiguous) {
        layout.offsetWidth = widthFor(next - layout.base);
    } else {
        // Scattered lines may come in any address order, so the base is the lowest address, which
        // keeps every offset from going negative.
        layout.base = lowest;
        std::uint64_t farthest = 0;
        for (const RespRecord& rec : records) {
            if (rec.length() != 0) {
                farthest = std::max(farthest, address(rec) - lowest);
            }
        }
        layout.offsetWidth = widthFor(farthest);
        layout.lengthWidth = widthFor(longest);
    }
    // Time stamps: offsets from the earliest, so a clock going back needs no sign.
    layout.baseTime = std::uint64_t(earliest);
    // Subtracted as unsigned, which cannot overflow: from -5 to 10 gives 15. Equal time stamps
    // give 0 and need no column.
    const std::uint64_t span = std::uint64_t(latest) - std::uint64_t(earliest);
    layout.timeWidth = span == 0 ? 0 : widthFor(span);
    layout.commonFlags = firstFlags;
    layout.flagsWidth = sameFlags ? 0 : 1;
    return layout;
}

// Writes `value(i)` for every line at `width` bytes each.
template <typename T, typename Value>
void putAll(char* out, std::size_t n, Value&& value) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto v = T(value(i));
        // memcpy because a column may start at any address: three 1-byte offsets leave the next
        // one unaligned.
        std::memcpy(out + i * sizeof(T), &v, sizeof(T));
    }
}

// Calls `value` once for each line in rising order, which the running line end in encode() relies
// on. Width 0 writes nothing.
template <typename Value>
void putField(char* out, unsigned width, std::size_t n, Value&& value) {
    switch (width) {
        case 1:
            putAll<std::uint8_t>(out, n, value);
            break;
        case 2:
            putAll<std::uint16_t>(out, n, value);
            break;
        case 4:
            putAll<std::uint32_t>(out, n, value);
            break;
        case 8:
            putAll<std::uint64_t>(out, n, value);
            break;
        default:
            break;
    }
}

}  // namespace

std::size_t encodedSize(std::span<const RespRecord> records) {
    return layoutOf(records).size(records.size());
}

// `out` must have room for encodedSize() of the same records; the return value is that size.
std::size_t encode(std::span<const RespRecord> records, char* out) {
    const Layout layout = layoutOf(records);
    const std::size_t n = records.size();
    // Gives header bytes that no field fills a fixed value.
    std::memset(out, 0, Reader::kHeaderBytes);
    std::memcpy(out, &layout.base, 8);
    std::memcpy(out + 8, &layout.baseTime, 8);
    // The count has 16 bits, so a block can describe at most 65535 lines.
    const auto count = std::uint16_t(n);
    std::memcpy(out + kCountAt, &count, 2);
    out[kOffsetWidthAt] = char(layout.offsetWidth);
    out[kLengthWidthAt] = char(layout.lengthWidth);
    out[kTimeWidthAt] = char(layout.timeWidth);
    out[kFlagsWidthAt] = char(layout.flagsWidth);
    out[kCommonFlagsAt] = char(layout.commonFlags);

    // The columns lie back to back; one of width 0 takes no room, so the next starts at the same
    // place.
    char* offsets = out + Reader::kHeaderBytes;
    char* lengths = offsets + n * layout.offsetWidth;
    char* times = lengths + n * layout.lengthWidth;
    char* flags = times + n * layout.timeWidth;
    if (layout.lengthWidth == 0) {
        // Where each line ends; it starts where the one before ended.
        std::uint64_t end = 0;
        putField(offsets, layout.offsetWidth, n, [&](std::size_t i) {
            const RespRecord& rec = records[i];
            if (rec.length() != 0) {
                // Lines of 5, 0 and 7 bytes in one run give the ends 5, 5 and 12: the empty one
                // repeats the end before it, or 0 if it comes first.
                end = address(rec) + std::uint64_t(rec.length()) - layout.base;
            }
            return end;
        });
    } else {
        putField(offsets, layout.offsetWidth, n, [&](std::size_t i) {
            // An empty line gets offset 0, since its address may lie below the base.
            return records[i].length() == 0 ? 0 : address(records[i]) - layout.base;
        });
        putField(lengths, layout.lengthWidth, n,
                 [&](std::size_t i) { return std::uint64_t(records[i].length()); });
    }
    putField(times, layout.timeWidth, n, [&](std::size_t i) {
        return std::uint64_t(records[i].timestampUs) - layout.baseTime;
    });
    if (layout.flagsWidth != 0) {
        putField(flags, 1, n, [&](std::size_t i) { return flagsOf(records[i]); });
    }
    return layout.size(n);
}

}  // namespace quillon::record_block
