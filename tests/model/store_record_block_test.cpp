/*
 * Checks that packing line records into compact blocks and reading them back loses nothing, and
 * that the packed form stays small. Hand-made records go straight through record_block::encode and
 * a Reader, with a name for each case so that a failure says which shape of input broke. Size
 * limits are then checked on one block and on a whole collection's index. The last test feeds odd
 * lines to real collections, first in memory and then with a store folder open, and compares both
 * direct lookups and a snapshot with a plain list of what was added.
 */
#include "model/line_store_home.h"
#include "model/record_block.h"
#include "model/resp_collection.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quillon {
namespace {

// The packer never reads the lines' bytes, so addresses can be made up.
const char* address(std::uint64_t at) {
    return reinterpret_cast<const char*>(std::uintptr_t(at));
}

// Packs length, ending and command flag into one word: the length is masked to its own bits, the
// ending takes the two bits from kFlagShift, and the command bit sits just above them. An ending
// value over 3 would spill into the command bit.
RespRecord rec(std::uint64_t at, quint64 length, qint64 time, LineEnding ending = LineEnding::crlf,
               bool command = false) {
    return {address(at), time,
            (length & RespRecord::kLengthMask) |
                (quint64(static_cast<int>(ending)) << RespRecord::kFlagShift) |
                (quint64(command ? 1 : 0) << (RespRecord::kFlagShift + 2))};
}

// Lines one after the other from `at`, each `length` long, at `time`.
std::vector<RespRecord> contiguous(std::size_t count, std::uint64_t at, quint64 length,
                                   qint64 time) {
    std::vector<RespRecord> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(rec(at, length, time));
        at += length;
    }
    return out;
}

void expectRoundTrip(const std::vector<RespRecord>& records, const std::string& name) {
    // The buffer is 16 bytes larger than the block, so starting 3 bytes in still leaves 13 spare
    // at the end. The 0x55 filling means a byte that encode leaves unset does not read as a
    // convenient zero.
    std::vector<char> block(record_block::encodedSize(records) + 16, '\x55');
    const std::size_t size = record_block::encode(records, block.data() + 3);  // unaligned
    ASSERT_EQ(size, record_block::encodedSize(records)) << name;
    const record_block::Reader reader(block.data() + 3);
    ASSERT_EQ(reader.count(), records.size()) << name;
    ASSERT_EQ(reader.size(), size) << name;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const RespRecord& want = records[i];
        const RespRecord got = reader.at(i);
        ASSERT_EQ(got.length(), want.length()) << name << ", line " << i;
        // An empty line has no bytes to point at, so its address is not required to come back.
        if (want.length() != 0) {
            ASSERT_EQ(got.data, want.data) << name << ", line " << i;
        }
        ASSERT_EQ(got.timestampUs, want.timestampUs) << name << ", line " << i;
        ASSERT_EQ(got.lineEnding(), want.lineEnding()) << name << ", line " << i;
        ASSERT_EQ(got.isCommand(), want.isCommand()) << name << ", line " << i;
        // The reader can also tell the command flag without building the whole record; both ways
        // must agree.
        ASSERT_EQ(reader.isCommand(i), want.isCommand()) << name << ", line " << i;
    }
}

TEST(RecordBlock, EveryRecordComesBackExactly) {
    constexpr std::uint64_t kAt = 0x7f00'1234'5000;
    constexpr qint64 kNow = 1'700'000'000'000'000;
    struct Case {
        std::string name;
        std::vector<RespRecord> records;
    };
    std::vector<Case> cases;
    cases.push_back({"one line", {rec(kAt, 38, kNow)}});
    cases.push_back({"a full group of short lines", contiguous(256, kAt, 38, kNow)});
    {
        auto r = contiguous(256, kAt, 38, kNow);
        // A 64 MiB line in the middle; the next lines follow it.
        r[100] = rec(kAt + 100 * 38, 64ull << 20, kNow);
        std::uint64_t at = kAt + 100 * 38 + (64ull << 20);
        for (std::size_t i = 101; i < r.size(); ++i, at += 38) {
            r[i] = rec(at, 38, kNow);
        }
        cases.push_back({"a 64 MiB line", r});
    }
    {
        auto r = contiguous(256, kAt, 38, kNow);
        // Three days are 259,200,000,000 microseconds, more than a 32-bit offset can hold.
        r[200].timestampUs = kNow + 3LL * 24 * 3600 * 1'000'000;  // a long weekend's quiet
        for (std::size_t i = 201; i < r.size(); ++i) {
            r[i].timestampUs = r[200].timestampUs + qint64(i);
        }
        cases.push_back({"a long quiet gap", r});
    }
    {
        auto r = contiguous(256, kAt, 38, kNow);
        for (std::size_t i = 0; i < r.size(); ++i) {
            r[i].timestampUs = kNow + (i < 128 ? qint64(i) * 10 : -5'000'000 + qint64(i));
        }
        cases.push_back({"the clock going back", r});
    }
    {
        auto r = contiguous(4, kAt, 10, 0);
        // The distance between these two does not fit in a signed 64-bit number.
        r[0].timestampUs = std::numeric_limits<qint64>::min();
        r[1].timestampUs = std::numeric_limits<qint64>::max();
        r[2].timestampUs = -1;
        cases.push_back({"extreme time stamps", r});
    }
    {
        // Bytes in two blocks of memory, the second below the first.
        auto r = contiguous(256, kAt, 38, kNow);
        for (std::size_t i = 128; i < r.size(); ++i) {
            // Steps of 40 for lines of 38 bytes leave two-byte gaps, so an address cannot be
            // worked out by adding up the lengths before it.
            r[i].data = address(0x5500'0000'0000 + i * 40);
        }
        // One line lies above both blocks of memory, and its length of 70000 is more than 16 bits
        // can hold.
        r[130] = rec(0x9000'0000'0000, 70000, kNow);
        cases.push_back({"scattered bytes", r});
    }
    {
        auto r = contiguous(256, kAt, 38, kNow);
        // Empty lines without an address: first, in the middle and last.
        for (std::size_t i : {0u, 1u, 77u, 255u}) {
            r[i] = rec(0, 0, kNow);
        }
        std::uint64_t at = kAt;
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (r[i].length() != 0) {
                r[i].data = address(at);
                at += 38;
            }
        }
        cases.push_back({"empty lines", r});
    }
    {
        auto r = contiguous(256, kAt, 38, kNow);
        for (std::size_t i = 0; i < r.size(); ++i) {
            // 4 and 9 share no factor, so every ending occurs both with and without the command
            // flag.
            r[i] = rec(kAt + i * 38, 38, kNow, static_cast<LineEnding>(i % 4), i % 9 == 0);
        }
        cases.push_back({"mixed endings and commands", r});
    }
    // No line here has an address, so the block has none to start from, while the times still
    // differ.
    cases.push_back({"only empty lines", {rec(0, 0, 5), rec(0, 0, 5), rec(0, 0, 6)}});
    for (const Case& c : cases) {
        // A failed ASSERT returns only from expectRoundTrip, so the remaining cases still run.
        expectRoundTrip(c.records, c.name);
    }
}

TEST(RecordBlock, ShortLinesTakeAFewBytesEach) {
    constexpr qint64 kNow = 1'700'000'000'000'000;
    // Lines of one received chunk share a time stamp: two bytes a line.
    auto burst = contiguous(256, 0x7f00'0000'0000, 38, kNow);
    EXPECT_LE(record_block::encodedSize(burst), 24u + 2 * 256);
    // A slow line a second: four more bytes a line for the time, not twenty.
    auto slow = burst;
    for (std::size_t i = 0; i < slow.size(); ++i) {
        // The last line is 255,000,000 microseconds after the first, which still fits in 32 bits.
        slow[i].timestampUs = kNow + qint64(i) * 1'000'000;
    }
    EXPECT_LE(record_block::encodedSize(slow), 24u + 6 * 256);

    // Through a collection: the unpacked newest group and one page of group
    // addresses, then a few bytes a line (where each ends, time offsets).
    RespCollection c;
    const QByteArray line(38, 'x');
    for (int i = 0; i < 100'000; ++i) {
        c.addLineBytes(line, LineEnding::crlf, false, kNow + i / 100);
    }
    // This part does not depend on the number of lines, so the 4 bytes a line below limit the
    // growth alone.
    const std::uint64_t fixed =
        sizeof(RespRecord) * kRecordGroupLines + sizeof(const char*) * kBlockPageEntries;
    EXPECT_LE(c.indexBytes(), fixed + 4 * std::uint64_t(c.size()));
}

TEST(RecordBlock, UnknownHeaderReadsAsEmpty) {
    // The buffer is the header and nothing more, so at(0) has to return an empty record without
    // looking for line data behind it.
    std::vector<char> block(record_block::Reader::kHeaderBytes, '\0');
    block[18] = 3;  // no such width
    const record_block::Reader reader(block.data());
    EXPECT_EQ(reader.count(), 0u);
    EXPECT_EQ(reader.at(0).length(), 0);
}

// Time stamps and line bytes that need the wide forms, through whole
// collections in memory and on disk, across many groups.
TEST(RecordBlock, CollectionKeepsOddLinesExactly) {
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    for (const bool onDisk : {false, true}) {
        if (onDisk) {
            // The folder is opened before the collection is made and its first line added; the
            // first round opens none and so stays in memory.
            ASSERT_FALSE(openLineStoreHome(cache.path()).folder.isEmpty());
        }
        RespCollection c;
        struct Line {
            QByteArray bytes;
            qint64 time;
            LineEnding ending;
            bool command;
        };
        std::vector<Line> lines;
        qint64 time = 1'700'000'000'000'000;
        for (int i = 0; i < 2000; ++i) {
            // Also true for the first line, which is therefore stamped 7 seconds before the
            // starting time. The order of the tests matters: a line matching several takes only
            // the first change.
            if (i % 301 == 0) {
                time -= 7'000'000;  // the clock set back
            } else if (i % 97 == 0) {
                time += 4LL * 24 * 3600 * 1'000'000;
            } else if (i % 3 == 0) {
                time += i;
            }
            // Four lines (250, 750, 1250 and 1750) are 1 MiB long; the others run from 0 to 40
            // bytes, with an empty one at each multiple of 41.
            QByteArray bytes(i % 500 == 250 ? 1 << 20 : i % 41, char('a' + i % 26));
            lines.push_back({bytes, time, static_cast<LineEnding>(i % 4), i % 13 == 0});
            c.addLineBytes(bytes, lines.back().ending, lines.back().command, time);
        }
        EXPECT_EQ(c.isOnDisk(), onDisk);
        const RespSnapshot snap = c.snapshot();
        for (qsizetype i = 0; i < c.size(); ++i) {
            const Line& e = lines[std::size_t(i)];
            ASSERT_EQ(c.bytesAt(i), e.bytes) << i;
            ASSERT_EQ(c.timestampUsAt(i), e.time) << i;
            ASSERT_EQ(c.lineEndingAt(i), e.ending) << i;
            ASSERT_EQ(c.isCommandAt(i), e.command) << i;
            // Every group but the last is full, so division gives the group and the remainder the
            // place within it.
            const RespRecord r =
                snap.run(i / kRecordGroupLines)[std::size_t(i % kRecordGroupLines)];
            ASSERT_EQ(r.bytes(), e.bytes) << i;
            ASSERT_EQ(r.timestampUs, e.time) << i;
            ASSERT_EQ(r.isCommand(), e.command) << i;
        }
        if (onDisk) {
            closeLineStoreHome();
        }
    }
}

}  // namespace
}  // namespace quillon
