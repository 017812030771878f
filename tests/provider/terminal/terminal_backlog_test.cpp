// The model's backlog under a flood: slices bounded by work, every byte taken
// in once and in order, and the high/drained signals a link is paused by.
#include "provider/terminal_input_guard.h"
#include "provider/terminal_model.h"
#include "shared/helpers.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quillon {
namespace {

QByteArray numberedLines(int from, int count) {
    QByteArray out;
    for (int i = from; i < from + count; ++i) {
        out += "line " + QByteArray::number(i).rightJustified(7, '0') + "\r\n";
    }
    return out;
}

QByteArray randomBytes(qsizetype size, unsigned seed) {
    std::mt19937 gen(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char& c : out) {
        c = char(gen() & 0xFF);
    }
    return out;
}

// The store's lines read back as the numbers written, newest last.
void expectConsecutiveLinesEndingAt(const TerminalModel& model, int last) {
    // The screen's last row is the empty one after the final CR LF.
    const int stored = model.lineCount() - 1;
    ASSERT_GT(stored, 100);
    for (int i = 0; i < stored; ++i) {
        const QString expected =
            "line " + QString::number(last - (stored - 1 - i)).rightJustified(7, '0');
        ASSERT_EQ(model.lineText(i), expected) << "store line " << i;
    }
}

TEST(TerminalBacklog, AFloodAsksToPauseAndOnceDrainedToResumeAndKeepsEveryByteInOrder) {
    TerminalModel model;
    int high = 0;
    int drained = 0;
    qint64 backlogAtDrain = -1;
    QObject::connect(&model, &TerminalModel::backlogHigh, [&] { ++high; });
    QObject::connect(&model, &TerminalModel::backlogDrained, [&] {
        ++drained;
        backlogAtDrain = model.backlogBytes();
    });

    // Written without a turn of the loop between, as a burst of reads would;
    // the first is more than a slice takes.
    constexpr int kChunkLines = 4000;  // 56 KB
    int lines = 70000;
    model.write(numberedLines(0, lines));
    qint64 written = qint64(lines) * 14;
    EXPECT_TRUE(model.hasPendingInput());
    int highBefore = 0;
    while (written <= TerminalModel::kBacklogHigh + 2 * 60000) {
        const QByteArray chunk = numberedLines(lines, kChunkLines);
        highBefore = high;
        model.write(chunk);
        written += chunk.size();
        lines += kChunkLines;
    }
    EXPECT_GT(model.backlogBytes(), TerminalModel::kBacklogHigh);
    EXPECT_LT(model.bytesTakenIn(), written);
    EXPECT_EQ(model.bytesTakenIn() + model.backlogBytes(), written);
    // Said again on every write while high, so a new source is paused too.
    EXPECT_GE(high, 2);
    EXPECT_EQ(high, highBefore + 1);
    EXPECT_EQ(drained, 0);

    ASSERT_TRUE(test::waitUntil([&] { return !model.hasPendingInput(); }, 60000));
    EXPECT_EQ(drained, 1);
    EXPECT_GE(backlogAtDrain, 0);
    EXPECT_LT(backlogAtDrain, TerminalModel::kBacklogLow);
    EXPECT_EQ(model.bytesTakenIn(), written);
    EXPECT_EQ(model.backlogBytes(), 0);
    expectConsecutiveLinesEndingAt(model, lines - 1);
}

TEST(TerminalBacklog, SlicesEndByWorkSoHostileInputGoesInFewerBytesThanText) {
    // Every byte a line feed at the bottom: each one scrolls the screen.
    const QByteArray feeds = "\x1b[24;1H" + QByteArray(256 << 10, '\n');
    TerminalModel hostile;
    int slices = 0;
    QObject::connect(&hostile, &TerminalModel::changed, [&] { ++slices; });
    hostile.write(feeds);
    const qint64 firstHostile = hostile.bytesTakenIn();
    EXPECT_TRUE(hostile.hasPendingInput());
    EXPECT_GT(firstHostile, 0);

    // 80-column text: one scroll per 80 bytes.
    QByteArray text;
    for (int i = 0; i < 12000; ++i) {
        text += QByteArray(78, char('a' + i % 26)) + "\r\n";
    }
    TerminalModel plain;
    plain.write(text + "last");
    const qint64 firstPlain = plain.bytesTakenIn();
    EXPECT_LE(firstPlain, TerminalModel::kWriteSlice);
    EXPECT_GT(firstPlain, 4 * firstHostile);

    // The rest follows on later turns, a slice each.
    hostile.write(QByteArray("\x1b[Hend"));
    ASSERT_TRUE(test::waitUntil([&] { return !hostile.hasPendingInput(); }, 60000));
    EXPECT_GE(slices, 2);
    EXPECT_EQ(hostile.bytesTakenIn(), feeds.size() + 6);
    EXPECT_EQ(hostile.rowText(0), "end");
    ASSERT_TRUE(test::waitUntil([&] { return !plain.hasPendingInput(); }, 60000));
    EXPECT_EQ(plain.bytesTakenIn(), text.size() + 4);
    EXPECT_EQ(plain.rowText(plain.rows() - 1), "last");
}

TEST(TerminalBacklog, RandomBytesSplitAnywhereGiveTheSameScreenAsWhole) {
    const QByteArray noise = randomBytes(300000, 7) +
                             "\x18\x1b"
                             "c" +
                             numberedLines(0, 20);
    TerminalModel whole;
    whole.write(noise);
    ASSERT_TRUE(test::waitUntil([&] { return !whole.hasPendingInput(); }, 60000));
    TerminalModel split;
    std::mt19937 gen(11);
    for (qsizetype at = 0; at < noise.size();) {
        const qsizetype n = std::min<qsizetype>(noise.size() - at, 1 + qsizetype(gen() % 9000));
        split.write(QByteArrayView(noise).sliced(at, n));
        at += n;
    }
    ASSERT_TRUE(test::waitUntil([&] { return !split.hasPendingInput(); }, 60000));
    EXPECT_EQ(split.bytesTakenIn(), noise.size());
    for (int row = 0; row < whole.rows(); ++row) {
        ASSERT_EQ(split.rowText(row), whole.rowText(row)) << "row " << row;
    }
    EXPECT_EQ(whole.rowText(19), "line 0000019");
}

// The one-pass conversion gives what the guard and a widening after it give.
TEST(TerminalBacklog, GuardToUtf8MatchesGuardThenWidening) {
    const std::vector<QByteArray> inputs = {
        randomBytes(200000, 3),
        QByteArray("plain \xe9t\xe9 \x1b]0;t\xfft\x07 \x1b[1;31m\xa0\xff\x1b[b\x9b\x85 end"),
        QByteArray("\x1b[3b\x1b[12;\xe9"
                   "abc\x1bP\x80\x90\xff\x1b\\"),
    };
    for (const QByteArray& in : inputs) {
        for (const qsizetype split : {qsizetype(0), qsizetype(1), in.size() / 2, in.size() - 1}) {
            TerminalInputGuard plainGuard;
            std::string narrow;
            plainGuard.filter(QByteArrayView(in).first(split), narrow);
            plainGuard.filter(QByteArrayView(in).sliced(split), narrow);
            TerminalInputGuard utf8Guard;
            std::string wide;
            utf8Guard.filterToUtf8(QByteArrayView(in).first(split), wide);
            utf8Guard.filterToUtf8(QByteArrayView(in).sliced(split), wide);
            ASSERT_EQ(wide, latin1ToUtf8(QByteArrayView(narrow.data(), qsizetype(narrow.size()))))
                << "split at " << split;
        }
    }
}

}  // namespace
}  // namespace quillon
