/*
 * Feeds chunks straight into the response notifier of a TrafficRig and checks the finished lines,
 * the text left pending, the byte counters and the notifications. Bytes gather as pending text
 * until a separator, or an expired time-out when the ending is none, turns them into a line; only
 * then are they counted. Tests that rely on the time-out must run the event loop, since handleData
 * alone does not let it expire. Other tests change the ending, clear the collection or turn on
 * terminal emulation midway, and the partial line has to survive each of these.
 */
#include "support/traffic_rig.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace quillon {
namespace {

using test::TrafficRig;
using Lines = std::vector<std::pair<QByteArray, LineEnding>>;

// Copies the bytes out of the collection, so the result can be compared as a plain list of line
// and ending.
Lines linesOf(const RespCollection& c) {
    Lines out;
    for (qsizetype i = 0; i < c.size(); ++i) {
        out.emplace_back(c.bytesAt(i).toByteArray(), c.lineEndingAt(i));
    }
    return out;
}

// `rx` covers finished lines with their separators but not pending text; `notifications` counts
// those of the response side, one for each chunk that finishes at least one line or for an expired
// time-out.
struct AssemblyCase {
    const char* name;
    LineEnding ending;
    std::vector<QByteArray> chunks;
    Lines lines;
    QByteArray pending;
    qint64 rx;
    int notifications;
};

TEST(LineAssembly, SeparatorAndTimeOutFraming) {
    using enum LineEnding;
    // In the first case rx is 8: two lines of 2 bytes and two separators of 2, with "E" left out.
    // In "cr with a crlf device" the LF after each CR opens the next line, so rx is 1 + 2 for "A"
    // and "\nB" plus 2 CRs, which makes 5.
    const std::vector<AssemblyCase> cases = {
        {"crlf split across chunks",
         crlf,
         {"AB\r", "\nCD\r\nE"},
         {{"AB", crlf}, {"CD", crlf}},
         "E",
         8,
         1},
        {"cr twice", cr, {"\r\r"}, {{"", cr}, {"", cr}}, "", 2, 1},
        {"lf without separator", lf, {"OK"}, {}, "OK", 0, 0},
        {"crlf keeps a lone cr", crlf, {"A\r\r\nB"}, {{"A\r", crlf}}, "B", 4, 1},
        {"cr with a crlf device", cr, {"A\r\nB\r\n"}, {{"A", cr}, {"\nB", cr}}, "\n", 5, 1},
        {"lf with a crlf device", lf, {"A\r\n"}, {{"A\r", lf}}, "", 3, 1},
        {"one notification per finishing chunk",
         lf,
         {"a\nb", "c", "\nd\ne\n"},
         {{"a", lf}, {"bc", lf}, {"d", lf}, {"e", lf}},
         "",
         9,
         2},
        {"time-out keeps separators in the line", none, {"A\r\nB"}, {{"A\r\nB", none}}, "", 4, 1},
    };
    for (const auto& c : cases) {
        TrafficRig rig;
        rig.comm->rxLineEnding(c.ending);
        rig.comm->rxTimeout(0);
        for (const auto& chunk : c.chunks) {
            rig.response->handleData(chunk);
        }
        // Separator cases are complete when handleData returns; only a time-out line needs the
        // event loop.
        if (c.ending == none) {
            ASSERT_TRUE(test::waitUntil([&] { return !rig.response->isRxTimeoutPending(); }))
                << c.name;
        }
        EXPECT_EQ(linesOf(rig.lines()), c.lines) << c.name;
        EXPECT_EQ(rig.response->pendingText(), c.pending) << c.name;
        EXPECT_EQ(rig.connector->rxCount(), c.rx) << c.name;
        EXPECT_EQ(rig.responseNotifications, c.notifications) << c.name;
        EXPECT_EQ(rig.connector->txCount(), 0) << c.name;
    }
}

TEST(LineAssembly, CrlfHalfSeparatorWaitsForTheNextChunk) {
    TrafficRig rig;
    rig.comm->rxLineEnding(LineEnding::crlf);
    // The CR may be the first half of a separator, so it stays in the pending text and is not
    // counted yet.
    rig.response->handleData("AB\r");
    EXPECT_EQ(rig.lines().size(), 0);
    EXPECT_EQ(rig.response->pendingText(), "AB\r");
    EXPECT_EQ(rig.connector->rxCount(), 0);
    EXPECT_EQ(rig.responseNotifications, 0);
    rig.response->handleData("\nCD\r\nE");
    // The connector hears once per line and once for the separators.
    EXPECT_EQ(rig.connectorNotifications, 3);
    EXPECT_EQ(rig.responseNotifications, 1);
}

TEST(LineAssembly, TimeOutRestartsWithEveryChunk) {
    TrafficRig rig;
    rig.comm->rxLineEnding(LineEnding::none);
    rig.comm->rxTimeout(500);
    rig.response->handleData("AB");
    // The pause is shorter than the 500 ms time-out, so "AB" stays pending and "CD" joins it in
    // the same line.
    test::spinFor(150);
    rig.response->handleData("CD");
    test::spinFor(150);
    EXPECT_EQ(rig.lines().size(), 0);  // 300 ms after the first chunk, but only 150 after the last
    EXPECT_EQ(rig.connector->rxCount(), 0);
    // Taken after the last chunk, so a line stamped with the arrival of either chunk would fail
    // the check below.
    const qint64 lastChunkUs = currentTimestampUs();
    ASSERT_TRUE(test::waitUntil([&] { return rig.lines().size() == 1; }));
    EXPECT_EQ(rig.lines().bytesAt(0), "ABCD");
    EXPECT_EQ(rig.lines().lineEndingAt(0), LineEnding::none);
    EXPECT_GE(rig.lines().timestampUsAt(0), lastChunkUs);  // stamped when the time-out expired
    EXPECT_EQ(rig.connector->rxCount(), 4);
    EXPECT_EQ(rig.responseNotifications, 1);
    EXPECT_TRUE(rig.response->pendingText().isEmpty());
}

TEST(LineAssembly, SwitchingFromTimeOutToSeparatorKeepsTheTimer) {
    TrafficRig rig;
    rig.comm->rxLineEnding(LineEnding::none);
    rig.comm->rxTimeout(0);
    rig.response->handleData("A\nB");
    rig.comm->rxLineEnding(LineEnding::lf);
    rig.response->handleData("C\nD");
    // The pending text is searched with the new separator, old bytes included.
    EXPECT_EQ(linesOf(rig.lines()), (Lines{{"A", LineEnding::lf}, {"BC", LineEnding::lf}}));
    // The timer still fires and finishes whatever is pending, as a time-out line.
    ASSERT_TRUE(test::waitUntil([&] { return rig.lines().size() == 3; }));
    EXPECT_EQ(rig.lines().bytesAt(2), "D");
    EXPECT_EQ(rig.lines().lineEndingAt(2), LineEnding::none);
    // "A\n" gives 2, "BC\n" gives 3 and the time-out line "D" gives 1, as it has no separator.
    EXPECT_EQ(rig.connector->rxCount(), 6);
}

TEST(LineAssembly, ClearKeepsThePartialLine) {
    TrafficRig rig;
    rig.comm->rxLineEnding(LineEnding::cr);
    rig.response->handleData("AB");
    // Clearing empties the finished lines only; "AB" is held apart from them and still begins the
    // next line.
    rig.response->fullCollection().clear();
    rig.response->handleData("C\r");
    EXPECT_EQ(linesOf(rig.lines()), (Lines{{"ABC", LineEnding::cr}}));
}

TEST(LineAssembly, TerminalEmulationBypassesLinesAndCounters) {
    TrafficRig rig;
    rig.comm->rxLineEnding(LineEnding::cr);
    rig.response->handleData("AB");
    rig.comm->terminalEmulation(true);
    // Two CRs pass here while cr is the ending, yet no line is cut and nothing is counted, because
    // the bytes go to the terminal.
    rig.response->handleData("hello\r\nworld\r");
    EXPECT_EQ(rig.lines().size(), 0);
    EXPECT_EQ(rig.connector->rxCount(), 0);
    EXPECT_EQ(rig.connector->txCount(), 0);
    EXPECT_EQ(rig.responseNotifications, 0);
    EXPECT_EQ(rig.connectorNotifications, 0);
    EXPECT_EQ(rig.terminal().rowText(0), "hello");
    EXPECT_EQ(rig.terminal().rowText(1), "world");
    // The partial line from before is still there when line assembly resumes.
    rig.comm->terminalEmulation(false);
    rig.response->handleData("C\r");
    EXPECT_EQ(linesOf(rig.lines()), (Lines{{"ABC", LineEnding::cr}}));
}

TEST(LineAssembly, LongLineWithoutSeparatorIsKeptWhole) {
    TrafficRig rig;
    rig.comm->rxLineEnding(LineEnding::crlf);
    QByteArray expected;
    for (int i = 0; i < 2000; ++i) {
        // Every other chunk ends in a CR that is followed by a letter in the next chunk. The last
        // one, i = 1999, adds none, so the final "\r\n" is the only separator in about two million
        // bytes.
        const QByteArray chunk(1000, char('a' + i % 26));
        expected += chunk;
        rig.response->handleData(i % 2 ? chunk : chunk + "\r");  // lone CRs split no line
        if (i % 2 == 0) {
            expected += '\r';
        }
    }
    EXPECT_EQ(rig.lines().size(), 0);
    rig.response->handleData("\r\n");
    ASSERT_EQ(rig.lines().size(), 1);
    EXPECT_EQ(rig.lines().bytesAt(0), expected);
    // The 2 is the closing CR LF, which is counted but is not part of the line.
    EXPECT_EQ(rig.connector->rxCount(), expected.size() + 2);
}

}  // namespace
}  // namespace quillon
