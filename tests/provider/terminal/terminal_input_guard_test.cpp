#include "provider/terminal_input_guard.h"
#include "provider/terminal_model.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

// ESC [, sixteen separators, m (19 bytes): libvterm 0.1.4 writes past its
// argument array on it; fifteen are fine.
constexpr char kSixteenSeparators[] = "\x1b[;;;;;;;;;;;;;;;;m";
static_assert(sizeof(kSixteenSeparators) - 1 == 19);

std::string guarded(const std::string& in) {
    TerminalInputGuard guard;
    std::string out;
    guard.filter(QByteArrayView(in.data(), qsizetype(in.size())), out);
    return out;
}

QString latin1(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

// Everything a view reads of the screen: cursor, and each cell's character and looks.
std::string screenOf(const TerminalModel& model) {
    // A write can outlast one slice's time budget (sanitized builds are slow):
    // the rest is taken in on later turns of the loop.
    EXPECT_TRUE(test::waitUntil([&] { return !model.hasPendingInput(); }));
    std::string out = std::to_string(model.cursorRow()) + "," + std::to_string(model.cursorCol());
    for (int row = 0; row < model.rows(); ++row) {
        for (int col = 0; col < model.cols(); ++col) {
            const TerminalCell c = model.cell(row, col);
            out += "|" + c.text.toStdString() + std::to_string(int(c.fg.kind)) +
                   std::to_string(c.fg.index) + std::to_string(c.fg.rgb) + (c.bold ? "b" : "") +
                   (c.reverse ? "r" : "");
        }
    }
    return out;
}

TEST(TerminalInputGuard, SixteenSeparatorsLeaveTheScreenSane) {
    TerminalModel model;
    model.write(QStringLiteral("before "));
    model.write(QString::fromLatin1(kSixteenSeparators));
    model.write(QStringLiteral("after\r\nnext"));
    EXPECT_EQ(model.rowText(0), "before after");
    EXPECT_EQ(model.rowText(1), "next");
    EXPECT_EQ(model.cursorRow(), 1);
    EXPECT_EQ(model.cursorCol(), 4);
    EXPECT_FALSE(model.cell(0, 7).bold);
    // And the terminal goes on interpreting sequences afterwards.
    model.write(QStringLiteral("\x1b[1mX\x1b[2;1HY"));
    EXPECT_TRUE(model.cell(1, 4).bold);
    EXPECT_EQ(model.rowText(1), "YextX");
}

TEST(TerminalInputGuard, ASequenceWithMoreParametersThanLibvtermHoldsIsDroppedWhole) {
    // Fifteen separators (sixteen parameters) are what libvterm holds: kept as
    // sent. The missing ones reset, the last one sets bold.
    const std::string fifteen = "\x1b[;;;;;;;;;;;;;;;1m";
    EXPECT_EQ(guarded(fifteen), fifteen);
    TerminalModel kept;
    kept.write(latin1(fifteen + "B"));
    EXPECT_TRUE(kept.cell(0, 0).bold);

    // One more, and none of it acts.
    const std::string sixteen = "\x1b[;;;;;;;;;;;;;;;;1m";
    EXPECT_EQ(guarded("a" + sixteen + "b"), "ab");
    TerminalModel dropped;
    dropped.write(latin1(sixteen + "B"));
    EXPECT_EQ(dropped.rowText(0), "B");
    EXPECT_FALSE(dropped.cell(0, 0).bold);
}

// What the guard must pass through untouched: libvterm handles these safely.
TEST(TerminalInputGuard, PassesSafeSequencesUnchanged) {
    const std::vector<std::string> safe = {
        "plain text \xE9\xFF\xA0 with Latin-1 bytes\r\n",
        "\x1b[1;31;42mcolour\x1b[0m",
        "\x1b[38;2;255;128;0mrgb\x1b[38;5;208m\x1b[4:3m",
        "\x1b[10;20H\x1b[2J\x1b[K\x1b[?25l\x1b[?1049h",
        "\x1b]0;a title\x07\x1b]2;another\x1b\\",
        "\x1b"
        "7\x1b"
        "8\x1b(B\x1b)0\x1b"
        "c\x1bM",
        "\x1b[ q\x1b[?1$p",
        "\x1b[0;999999999H",
    };
    for (const std::string& in : safe) {
        EXPECT_EQ(guarded(in), in) << latin1(in).toStdString();
    }
}

struct GuardCase {
    const char* name;
    std::string input;
    std::string output;  // what reaches libvterm
};

// Fed whole, split at every byte, and byte by byte, the guard gives the same
// bytes, and the model the same screen.
TEST(TerminalInputGuard, SplitWritesBehaveAsWhole) {
    // Less than one write slice of bytes; what the time budget leaves is taken in later.
    const std::string longTitle(TerminalModel::kWriteSlice / 2, 't');
    const std::vector<GuardCase> cases = {
        {"sixteen separators", std::string("a") + kSixteenSeparators + "b", "ab"},
        {"colons count too", "a\x1b[38:2::::::::::::::::1mb", "ab"},
        {"forty separators", "\x1b[1" + std::string(40, ';') + "Hx", "x"},
        {"after intermediates", "\x1b!\x1b([" + std::string(20, ';') + "mx", "x"},
        {"in a string", "\x1b]0;t\x1b[" + std::string(20, ';') + "mx", "\x1b]0;t\x1b\\x"},
        {"controls still act", "\x1b[" + std::string(10, ';') + "\r\n" + std::string(10, ';') + "m",
         "\r\n"},
        {"huge number clamped", "\x1b[00000123456789012345678Cx", "\x1b[999999999Cx"},
        {"leading zeros", "\x1b[0000000000000000000000000005Cx", "\x1b[5Cx"},
        {"long OSC cut", "\x1b]0;" + longTitle + "\x07z",
         "\x1b]0;" + longTitle.substr(0, TerminalInputGuard::kMaxStringLength - 2) + "\x07z"},
        {"long DCS text dropped", "\x1bP" + longTitle + "\x1b\\z", "\x1bP\x1b\\z"},
        {"DCS text dropped", "\x1bPq#0;2;0;0;0\x1b\\", "\x1bP\x1b\\"},
        // libvterm 0.1.4 crashes answering this status request.
        {"status request",
         "hc\x1b\x1bP$q;\x1b"
         "f",
         "hc\x1bP\x1b\\\x1b"
         "f"},
        {"ESC in a sequence begins anew", "\x1b[1\x1b[2;5Hx", "\x1b[2;5Hx"},
        {"CAN abandons", "\x1b[1;2\x18mx", "\x18mx"},
        {"bytes after ESC ignored", "\x1b\xE9\x7f[1mx", "\x1b[1mx"},
        {"leaders kept to what libvterm keeps", "\x1b[" + std::string(20, '?') + "25lx",
         "\x1b[" + std::string(15, '?') + "25lx"},
        {"C1 controls go nowhere", "a\x85\x9B\x1bHb\x80", "a\x1bHb"},
        {"REP with nothing to repeat", "\x1b[3b\x1b[?3bx\x1b[2b", "\x1b[?3bx\x1b[2b"},
        {"REP repeats no repeat", "a\x1b[2b\x1b[3bc\x1b[b", "a\x1b[2bc\x1b[b"},
        {"mode 47 as 1047", "\x1b[?47h\x1b[?1;47l\x1b[47h\x1b[?470h",
         "\x1b[?1047h\x1b[?1;1047l\x1b[47h\x1b[?470h"},
        {"colon direct colour", "\x1b[1;38:2::255:0:0;48:5:21mx", "\x1b[1;38;2;255;0;0;48;5;21mx"},
        {"colon direct colour, no colour space", "\x1b[38:2:1:2:3mx", "\x1b[38;2;1;2;3mx"},
        {"colon colour of no known form", "\x1b[1;38:7:1mx", "\x1b[1mx"},
        {"insert and delete line return", "ab\x1b[2L\x1b[M\x1b[?2L", "ab\x1b[2L\r\x1b[M\r\x1b[?2L"},
        {"invalid byte ends", "\x1b[1 ;" + std::string(20, ';') + "x",
         "\x1b[1 ;" + std::string(20, ';') + "x"},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(guarded(c.input), c.output);

        TerminalModel whole;
        whole.write(latin1(c.input));
        const std::string expected = screenOf(whole);
        for (std::size_t at = 1; at < c.input.size(); at += at < 64 ? 1 : 997) {
            TerminalInputGuard guard;
            std::string out;
            guard.filter(QByteArrayView(c.input.data(), qsizetype(at)), out);
            guard.filter(QByteArrayView(c.input.data() + at, qsizetype(c.input.size() - at)), out);
            ASSERT_EQ(out, c.output) << "split at " << at;

            TerminalModel split;
            split.write(latin1(c.input.substr(0, at)));
            split.write(latin1(c.input.substr(at)));
            ASSERT_EQ(screenOf(split), expected) << "split at " << at;
        }
        if (c.input.size() < 1000) {
            TerminalModel bytewise;
            for (const char ch : c.input) {
                bytewise.write(QString(QChar(uchar(ch))));
            }
            EXPECT_EQ(screenOf(bytewise), expected);
        }
    }
}

// Each of these made libvterm loop forever or write outside its memory.
TEST(TerminalInputGuard, KeepsOutWhatCorruptsLibvterm) {
    struct Case {
        const char* name;
        std::string input;
        QString row;
    };
    const std::vector<Case> cases = {
        {"REP first of all", "\x1b[b", ""},
        {"REP after a C1 control", "\x9b\x1b[3bx", "x"},
        {"tab stop after a C1 control", "\x85\x1bHx\x1b[b", "xx"},
        {"separators after an escape intermediate", "\x1b![" + std::string(20, ';') + "mx", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalModel model;
        model.write(latin1(c.input));
        EXPECT_EQ(model.rowText(0), c.row);
        EXPECT_EQ(model.cursorCol(), c.row.size());
    }
}

TEST(TerminalInputGuard, ClampedNumbersActAsLarge) {
    TerminalModel model;
    model.write(latin1("\x1b[5;5H\x1b[123456789012345678901234567890Cx"));
    // As far right as the screen goes.
    EXPECT_EQ(model.cursorRow(), 4);
    EXPECT_EQ(model.cell(4, model.cols() - 1).text, "x");
}

// libvterm leaves the cursor above the screen when a shrink pushes lines
// below it off the top; the next character would be written outside its rows.
TEST(TerminalModelShrink, KeepsTheCursorOnTheScreen) {
    struct Case {
        const char* name;
        std::string before;  // ends with the cursor at the top, text below it
        std::string after;
        QString row;
    };
    const std::vector<Case> cases = {
        {"plain", "\x1b[3e \x1b[H", "ok", "ok"},
        {"inside a title", "\x1b[3e \x1b[H\x1b]0;tit", "le\x07ok", "le\x07ok"},
        // The region of the old size is gone: scrolling down moves row 0 only.
        {"scroll region below", "top\x1b[T\x1b[5r\x1b[H", "\x1b[T", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalModel model;
        model.resize(25, 81);
        model.write(latin1(c.before));
        model.resize(2, 75);
        EXPECT_EQ(model.cursorRow(), 0);
        EXPECT_EQ(model.cursorCol(), 0);
        model.write(latin1(c.after));
        EXPECT_EQ(model.rowText(0), QString(c.row).remove(u'\x07'));
        EXPECT_EQ(model.cursorRow(), 0);
    }
}

// libvterm restores a cursor saved before a shrink where it was, below the new
// last row; it is put back on the screen.
TEST(TerminalModelShrink, RestoresASavedCursorOnTheScreen) {
    TerminalModel model;
    model.resize(25, 80);
    model.write(
        latin1("\x1b[20;5H\x1b"
               "7"));
    model.resize(2, 75);
    model.write(
        latin1("\x1b"
               "8"));
    EXPECT_EQ(model.cursorRow(), 1);
    EXPECT_EQ(model.cursorCol(), 4);
    model.write(latin1("x"));
    EXPECT_EQ(model.cell(1, 4).text, "x");
}

}  // namespace
}  // namespace quillon
