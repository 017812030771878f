/*
 * Fills the collection of received lines and sent commands and checks that bytes, endings, stamps
 * and the command flag come back as they went in. Lines arrive as text, as bytes, or as a long
 * buffer handed over by move, and their sizes run from nothing to several megabytes so that
 * different kinds of storage are used. Clearing must give the memory back and change the
 * generation number. The growing buffer that feeds long lines is tested on its own as well.
 */
#include "model/resp_collection.h"
#include "provider/line_renderer.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

TEST(RespCollection, NoListUntilFirstLineAndAnEmptyListAfterClear) {
    RespCollection c;
    EXPECT_FALSE(c.hasLines());
    EXPECT_TRUE(c.isEmpty());
    c.addLine(u"AB", LineEnding::crlf);
    EXPECT_TRUE(c.hasLines());
    const quint64 before = c.generation();
    c.clear();
    // A cleared collection still has a list, though an empty one; only a collection that never got
    // a line reports none.
    EXPECT_TRUE(c.hasLines());
    EXPECT_EQ(c.size(), 0);
    EXPECT_NE(c.generation(), before);
    const quint64 afterFirst = c.generation();
    // Clearing a list that is already empty must change the generation again, so a reader
    // comparing numbers notices every clear.
    c.clear();
    EXPECT_NE(c.generation(), afterFirst);
    c.addLine(u"C");
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(c.bytesAt(0), "C");
    EXPECT_EQ(c.lineEndingAt(0), LineEnding::none);
}

TEST(RespCollection, KeepsFieldsOfLinesAndCommands) {
    RespCollection c;
    c.addLine(u"rx", LineEnding::lf);
    // A character above 255 is recorded by its code modulo 256.
    c.addCommand(QStringLiteral(u"A\u0142"), LineEnding::crlf);
    // The length is given because the first byte is zero and the literal would otherwise count as
    // empty.
    c.addLineBytes(QByteArray("\x00\xFF", 2), LineEnding::cr);
    c.addLine(u"", LineEnding::cr);
    ASSERT_EQ(c.size(), 4);

    EXPECT_FALSE(c.isCommandAt(0));
    EXPECT_EQ(c.at(0).data(), "rx");
    EXPECT_EQ(c.at(0).lineEnding(), LineEnding::lf);
    EXPECT_TRUE(c.isCommandAt(1));
    EXPECT_TRUE(c.at(1).isCommand());
    EXPECT_EQ(c.at(1).data(), "AB");
    EXPECT_EQ(c.lineEndingAt(1), LineEnding::crlf);
    EXPECT_EQ(c.at(2).data(), QByteArray("\x00\xFF", 2));
    EXPECT_EQ(shownLineText(c.bytesAt(2), true, false), "00 FF");
    EXPECT_EQ(c.at(3).data(), "");
    EXPECT_EQ(shownLineText(c.bytesAt(3), false, true), "");
    EXPECT_EQ(c.at(3).getLineEnding(true), " 0D");
    // Equal stamps are allowed, as lines added in quick succession may share one.
    for (qsizetype i = 1; i < c.size(); ++i) {
        EXPECT_GE(c.timestampUsAt(i), c.timestampUsAt(i - 1));
    }
}

TEST(RespCollection, AppendKeepsTheTimeStamp) {
    RespCollection c;
    c.append(RespLine(LineEnding::crlf, "old", true, 1'000'000));
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(c.timestampUsAt(0), 1'000'000);
    EXPECT_EQ(c.at(0).timestampUs(), 1'000'000);
    EXPECT_TRUE(c.isCommandAt(0));
    EXPECT_EQ(c.bytesAt(0), "old");
}

// Lines of every size, short ones and ones longer than a storage block, come
// back byte for byte, and a line read early stays valid while more are added.
TEST(RespCollection, StoresLinesOfAnySizeIntact) {
    QRandomGenerator rng(7);
    RespCollection c;
    std::vector<QByteArray> expected;
    // Adds a random line to both the collection and the plain list, then checks its ending at
    // once, since only the bytes are compared at the end.
    const auto add = [&](qsizetype length) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (auto& b : bytes) {
            b = char(rng.bounded(256));
        }
        const auto ending = static_cast<LineEnding>(rng.bounded(4));
        c.addLineBytes(bytes, ending, rng.bounded(2) == 1);
        expected.push_back(bytes);
        EXPECT_EQ(c.lineEndingAt(c.size() - 1), ending);
    };
    add(40);
    // Taken while the collection holds a single line; its bytes are compared again after some
    // 20,000 more have been added.
    const RespLine first = c.at(0);
    const QByteArray firstCopy = expected[0];
    for (int i = 0; i < 20000; ++i) {
        add(rng.bounded(200));
        // True four times, at 0, 5000, 10000 and 15000, so very long lines land between short ones
        // and the lines after them are checked too.
        if (i % 5000 == 0) {
            add(300 * 1024);  // own block
            add(3 * 1024 * 1024);
        }
    }
    ASSERT_EQ(c.size(), qsizetype(expected.size()));
    for (qsizetype i = 0; i < c.size(); ++i) {
        ASSERT_EQ(c.bytesAt(i), expected[std::size_t(i)]) << "line " << i;
    }
    EXPECT_EQ(first.data(), firstCopy);
}

TEST(RespCollection, ClearReleasesTheStorage) {
    RespCollection c;
    const std::size_t empty = c.memoryUsage();
    for (int i = 0; i < 50000; ++i) {
        c.addLineBytes("0123456789012345678901234567890123456789", LineEnding::crlf);
    }
    // Each line has 40 bytes, so at least 2,000,000 must be counted on top of the empty size.
    // After clearing, the figure must equal the empty one exactly.
    EXPECT_GT(c.memoryUsage(), empty + 50000 * 40);
    c.clear();
    EXPECT_EQ(c.memoryUsage(), empty);
}

TEST(RespCollection, MovedCollectionKeepsItsLines) {
    RespCollection a;
    a.addLine(u"one", LineEnding::cr);
    RespCollection b(std::move(a));
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(b.bytesAt(0), "one");
    // Moves back into the object that was moved from, which must therefore still accept an
    // assignment.
    a = std::move(b);
    EXPECT_EQ(a.bytesAt(0), "one");
}

// Since 31 is odd, a run of 256 bytes holds every value once, and another seed shifts the
// sequence. A piece that is lost, repeated or out of place therefore shows up in the comparison.
QByteArray pattern(qsizetype length, int seed) {
    QByteArray out(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i) {
        out[i] = char((i * 31 + seed) & 0xFF);
    }
    return out;
}

TEST(LineBuffer, GrowsPastTheHeapIntoItsOwnMappingIntact) {
    LineBuffer buffer;
    QByteArray expected;
    // 6 MiB in 4 KiB pieces crosses from the heap into a mapping of its own.
    for (int i = 0; i < 1536; ++i) {
        const QByteArray piece = pattern(4096, i);
        buffer.append(piece);
        expected += piece;
    }
    EXPECT_EQ(buffer.view(), expected);
    EXPECT_GE(buffer.capacity(), std::size_t(expected.size()));
    buffer.assign("tail");
    EXPECT_EQ(buffer.view(), "tail");
    buffer.clear();
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_EQ(buffer.capacity(), 0u);  // large storage is given back
    buffer.append("again");
    EXPECT_EQ(buffer.view(), "again");

    // The buffer moved from must be empty afterwards, which the next test relies on when it hands
    // one to a collection.
    LineBuffer moved = std::move(buffer);
    EXPECT_EQ(moved.view(), "again");
    EXPECT_TRUE(buffer.isEmpty());
}

TEST(LineBuffer, CollectionTakesLongLinesWithoutLosingBytes) {
    // From an empty line to one of just over 5 MiB; the odd 123 bytes keep the longest from ending
    // on a round size.
    for (const qsizetype length :
         {qsizetype(0), qsizetype(100), qsizetype(300 * 1024), qsizetype(5 * 1024 * 1024 + 123)}) {
        RespCollection c;
        c.addLineBytes("before", LineEnding::cr);
        LineBuffer buffer;
        const QByteArray bytes = pattern(length, int(length));
        buffer.append(bytes);
        buffer.append("\r\nrest");  // bytes past the line are not part of it
        // Takes over the buffer but records only the first length bytes, leaving out the six
        // appended after them. The lines before and after are checked to show that neither was
        // disturbed.
        c.addLineBuffer(std::move(buffer), length, LineEnding::crlf, 42);
        c.addLineBytes("after", LineEnding::cr);
        EXPECT_TRUE(buffer.isEmpty());
        ASSERT_EQ(c.size(), 3);
        EXPECT_EQ(c.bytesAt(1), bytes) << length;
        EXPECT_EQ(c.timestampUsAt(1), 42);
        EXPECT_EQ(c.lineEndingAt(1), LineEnding::crlf);
        EXPECT_FALSE(c.isCommandAt(1));
        EXPECT_EQ(c.bytesAt(0), "before");
        EXPECT_EQ(c.bytesAt(2), "after");
        EXPECT_GE(c.memoryUsage(), std::size_t(length));
    }
}

}  // namespace
}  // namespace quillon
