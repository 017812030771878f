// What the model reports for the view to draw: alternate screen, line sizes,
// attributes, the colon form of colours, insert and delete line, repeats, and
// the UTF-8 reading of received bytes.
#include "provider/terminal_model.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

// Turns each byte into the character of the same value, so escape sequences can be written as
// plain byte strings.
QString latin1(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

std::vector<TerminalGridCell> cellsOfRow(const TerminalModel& model, int row) {
    std::vector<TerminalGridCell> cells;
    model.lineCells(model.scrollbackCount() + row, cells);
    return cells;
}

// --- alternate screen -----------------------------------------------------------

class TerminalAlternateScreen : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalAlternateScreen, LeavingAFullScreenProgramBringsBackTheTextBefore) {
    const std::string mode = GetParam();
    TerminalModel model;
    model.write(latin1("shell line 1\r\nshell line 2\r\n$ "));
    model.write(latin1("\x1b[?" + mode + "h\x1b[2J\x1b[Hfull screen\r\n\x1b[7mstatus"));
    EXPECT_EQ(model.rowText(0), "full screen");
    model.write(latin1("\x1b[?" + mode + "l"));
    EXPECT_EQ(model.rowText(0), "shell line 1");
    EXPECT_EQ(model.rowText(1), "shell line 2");
    EXPECT_EQ(model.rowText(2), "$");
    // The attributes must be restored along with the text: this cell held the reversed "s" of
    // "status" a moment ago.
    EXPECT_FALSE(model.cell(1, 0).reverse);
}

INSTANTIATE_TEST_SUITE_P(Modes, TerminalAlternateScreen, ::testing::Values("47", "1047", "1049"));

TEST(TerminalAlternateScreen, Mode1049PutsTheCursorBack) {
    TerminalModel model;
    model.write(latin1("ab\r\ncd"));
    // Positions in the sequence count from 1, so the x is written far from row 1, column 2, where
    // "cd" had left the cursor.
    model.write(latin1("\x1b[?1049h\x1b[10;10Hx\x1b[?1049l"));
    EXPECT_EQ(model.cursorRow(), 1);
    EXPECT_EQ(model.cursorCol(), 2);
}

// --- line sizes and attributes ------------------------------------------------------

TEST(TerminalLineSizes, EachLineCarriesItsSize) {
    TerminalModel model;
    // The last line is set to double width and then back to single by ESC # 5, so it must report
    // the normal size.
    model.write(latin1("\x1b#6wide\r\n\x1b#3top\r\n\x1b#4bottom\r\nplain\r\n\x1b#6\x1b#5back"));
    const std::vector<TerminalLineSize> expected = {
        TerminalLineSize::doubleWidth, TerminalLineSize::doubleTop, TerminalLineSize::doubleBottom,
        TerminalLineSize::normal, TerminalLineSize::normal};
    for (int row = 0; row < int(expected.size()); ++row) {
        SCOPED_TRACE(row);
        for (const TerminalGridCell& cell : cellsOfRow(model, row)) {
            ASSERT_EQ(cell.lineSize, expected[std::size_t(row)]);
        }
    }
    // Scrolled into the store, a line keeps its size.
    for (int i = 0; i < model.rows(); ++i) {
        // The cursor starts on row 4, so the first rows() - 5 feeds bring it to the bottom and the
        // last five scroll. Just the five lines written above go into the store, one of them a
        // double-height top.
        model.write(latin1("\r\n"));
    }
    std::vector<TerminalGridCell> stored;
    ASSERT_GT(model.scrollbackCount(), 0);
    int found = 0;
    for (int i = 0; i < model.scrollbackCount(); ++i) {
        model.lineCells(i, stored);
        // Every cell of a line carries the line's size, so the first is enough.
        found += stored.front().lineSize == TerminalLineSize::doubleTop ? 1 : 0;
    }
    EXPECT_EQ(found, 1);
}

TEST(TerminalAttributes, AreReportedPerCell) {
    struct Case {
        const char* sgr;
        quint8 attrs;
    };
    // Double underline is reported together with the plain underline bit, whether asked for as 21
    // or in the colon form 4:2.
    const std::vector<Case> cases = {
        {"4", kAttrUnderline},
        {"21", kAttrUnderline | kAttrDoubleUnderline},
        {"4:2", kAttrUnderline | kAttrDoubleUnderline},
        {"5", kAttrBlink},
        {"1;9", kAttrBold | kAttrStrike},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sgr);
        TerminalModel model;
        // Y follows a reset and must have no attributes, which shows that they end with the cell
        // they were set for.
        model.write(latin1(std::string("\x1b[") + c.sgr + "mX\x1b[0mY"));
        const auto cells = cellsOfRow(model, 0);
        EXPECT_EQ(cells[0].attrs, c.attrs);
        EXPECT_EQ(cells[1].attrs, 0);
    }
}

// libvterm erases with the whole pen: a line that scrolls in while strike
// or underline is on would be struck through from end to end.
TEST(TerminalAttributes, CellsNeverWrittenShowNoLines) {
    TerminalModel model;
    // Four rows of ten columns: the eleven characters below wrap, so x lands alone on row 1 and
    // the nine cells after it were never written.
    model.resize(4, 10);
    // Two ways to get such cells: row 1 comes up by wrapping while the pen has every attribute on,
    // and row 2 is erased by ESC [ K with strike and reverse on.
    model.write(latin1("\x1b[9;4;5;7m0123456789x\x1b[0m\r\n\x1b[9;7m\x1b[K"));
    for (const int row : {1, 2}) {
        const auto cells = cellsOfRow(model, row);
        for (std::size_t col = row == 1 ? 1 : 0; col < cells.size(); ++col) {
            // Reverse is masked out because an erased cell may keep it; strike, underline and
            // blink may not remain.
            EXPECT_EQ(cells[col].attrs & ~kAttrReverse, 0) << row << "," << col;
        }
    }
    EXPECT_EQ(cellsOfRow(model, 1)[0].attrs,
              kAttrStrike | kAttrUnderline | kAttrBlink | kAttrReverse);
    // An erased cell keeps its reverse video, as a status bar drawn with it does.
    EXPECT_EQ(cellsOfRow(model, 2)[0].attrs, kAttrReverse);
}

// --- what the guard puts right ---------------------------------------------------------

TEST(TerminalRepairs, ColonFormOfDirectColoursShowsTheColour) {
    TerminalModel model;
    // The red has an empty field for the colour space before its components and the blue has no
    // such field; both forms must be read. The reset then makes the third colour independent of
    // them.
    model.write(latin1("\x1b[38:2::255:0:0mR\x1b[48:2:0:0:255mB\x1b[0;38:5:2mG"));
    const auto cells = cellsOfRow(model, 0);
    EXPECT_EQ(TerminalModel::resolve(cells[0].fg, 0), 0xFFFF0000u);
    EXPECT_EQ(TerminalModel::resolve(cells[1].bg, 0), 0xFF0000FFu);
    // A palette colour stays an index and is not turned into a direct colour.
    EXPECT_EQ(cells[2].fg.kind, TerminalColor::Kind::indexed);
    EXPECT_EQ(cells[2].fg.index, 2);
}

TEST(TerminalRepairs, InsertAndDeleteLineGoToTheFirstColumn) {
    for (const char* sequence : {"\x1b[L", "\x1b[2M"}) {
        // The + 1 skips the escape character, which would garble the trace.
        SCOPED_TRACE(sequence + 1);
        TerminalModel model;
        // The cursor is put on the third column of "two" before the sequence. X must land in
        // column 0 and leave the cursor at 1; without the move it would land in column 2.
        model.write(latin1(std::string("one\r\ntwo\r\nthree\x1b[2;3H") + sequence + "X"));
        EXPECT_EQ(model.cursorRow(), 1);
        EXPECT_EQ(model.cursorCol(), 1);
        EXPECT_EQ(model.cell(1, 0).text, "X");
    }
}

TEST(TerminalRepairs, ARepeatIsNotRepeated) {
    TerminalModel model;
    // The first repeat adds two a's to make three, and the second, coming straight after a repeat,
    // adds none. A repeat without a number stands for one, so b becomes "bb".
    model.write(latin1("a\x1b[2b\x1b[3b|b\x1b[b"));
    EXPECT_EQ(model.rowText(0), "aaa|bb");
}

// --- encodings ---------------------------------------------------------------------------

struct EncodingCase {
    const char* name;
    std::string bytes;
    QString utf8;         // row 0 when read as UTF-8
    QString latin1 = {};  // row 0 when read as Latin-1; null: each byte but C1 controls
};

// Works out the Latin-1 reading from the bytes unless the case gives its own. A case with an
// escape sequence has to, since this copies bytes one by one and would show the sequence as text.
QString shownAsLatin1(const EncodingCase& c) {
    // Tests for null, not empty, so a case could also expect an empty row.
    if (!c.latin1.isNull()) {
        return c.latin1;
    }
    QString out;
    for (const char ch : c.bytes) {
        // Plain char may be signed; without the conversion a byte such as C3 would be negative and
        // pass for one below 0x80.
        const auto byte = uchar(ch);
        if (byte < 0x80 || byte > 0x9F) {
            out += QChar(byte);
        }
    }
    return out;
}

const QString kReplacement = QString(QChar(0xFFFD));

class TerminalEncoding : public ::testing::TestWithParam<EncodingCase> {};

// Runs each case in both encodings, first written whole and then cut at every position between two
// bytes, so the model must carry an unfinished character over from one write to the next.
TEST_P(TerminalEncoding, ShowsTheTextAsReadWholeOrInPieces) {
    const EncodingCase& c = GetParam();
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "Latin-1");
        const QString expected = utf8 ? c.utf8 : shownAsLatin1(c);
        TerminalModel whole;
        whole.setUtf8(utf8);
        whole.write(QByteArrayView(c.bytes.data(), qsizetype(c.bytes.size())));
        EXPECT_EQ(whole.rowText(0), expected);
        // Cut anywhere, even inside a character, the screen is the same.
        for (std::size_t at = 1; at < c.bytes.size(); ++at) {
            TerminalModel split;
            split.setUtf8(utf8);
            split.write(QByteArrayView(c.bytes.data(), qsizetype(at)));
            split.write(QByteArrayView(c.bytes.data() + at, qsizetype(c.bytes.size() - at)));
            ASSERT_EQ(split.rowText(0), expected) << "split at " << at;
            // The row's text alone does not show where the cursor ended up, so that is compared
            // too.
            ASSERT_EQ(split.cursorCol(), whole.cursorCol()) << "split at " << at;
        }
    }
}

// A sequence that starts validly and is cut short shows one replacement character for all its
// bytes: E2 94 before an escape gives one. Bytes that cannot belong together give one each, so ED
// A0 80, which would encode a surrogate, gives three.
INSTANTIATE_TEST_SUITE_P(
    Bytes, TerminalEncoding,
    ::testing::Values(EncodingCase{"umlauts",
                                   "Gr\xC3\xBC\xC3\x9F"
                                   "e",
                                   QString::fromUtf8("Grüße")},
                      EncodingCase{"boxAndBullet", "\xE2\x94\x8C\xE2\x94\x80\xE2\x97\x8F",
                                   QString::fromUtf8("┌─●")},
                      EncodingCase{"fourBytes", "a\xF0\x9F\x98\x80z", QString::fromUtf8("a😀z")},
                      EncodingCase{"cutByText", "a\xC3(b", "a" + kReplacement + "(b"},
                      EncodingCase{"cutByEscape", "a\xE2\x94\x1b[1mb", "a" + kReplacement + "b",
                                   QString::fromUtf8("aâb")},
                      EncodingCase{"strayContinuation", "a\x80\xBFz",
                                   "a" + kReplacement + kReplacement + "z"},
                      EncodingCase{"overlong", "\xC0\xAF!", kReplacement + kReplacement + "!"},
                      EncodingCase{"surrogate", "\xED\xA0\x80!",
                                   kReplacement + kReplacement + kReplacement + "!"},
                      EncodingCase{"beyondUnicode", "\xF4\x90\x80\x80!",
                                   kReplacement + kReplacement + kReplacement + kReplacement + "!"},
                      EncodingCase{"c1AsUtf8",
                                   "a\xC2\x85\xC2\x9B"
                                   "b",
                                   "ab"},
                      EncodingCase{"invalidLeads", "\xF8\xFF!", kReplacement + kReplacement + "!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalEncodingSwitch, TakesEffectWithTheNextByte) {
    TerminalModel model;
    model.write(QByteArrayView("\xC3\xA9"));
    model.setUtf8(true);
    // The model starts out reading Latin-1, so the same two bytes showed as two characters above
    // and give a single é here. The C3 at the end waits for a second byte.
    model.write(QByteArrayView("\xC3\xA9\xC3"));
    model.setUtf8(false);  // the cut sequence is dropped
    // Stands alone as é in Latin-1. The waiting C3 leaves neither a character nor a replacement
    // mark, so the row ends in two é.
    model.write(QByteArrayView("\xE9"));
    EXPECT_EQ(model.rowText(0), QString::fromUtf8("Ã©éé"));
}

// libvterm repeats a wide character past the end of a short line.
TEST(TerminalEncodingSwitch, ARepeatAfterAWideCharacterIsDropped) {
    TerminalModel model;
    // Ten rows of just three columns, and ESC # 4 below makes the line's characters twice as wide,
    // leaving a two-column character hardly any room.
    model.resize(10, 3);
    model.setUtf8(true);
    model.write(QByteArrayView("\x1b#4\xE4\xB8\xAD\x1b[b\x1b[5b\r\nok"));
    // Read from the cursor's row, so the check does not depend on which row the wide character
    // ended up in.
    EXPECT_EQ(model.rowText(model.cursorRow()), "ok");
}

// libvterm repeats a character of no width forever: the cursor never moves on.
TEST(TerminalEncodingSwitch, ARepeatAfterAMarkOfNoWidthIsDropped) {
    // A combining accent, a zero-width space, a Hangul vowel that joins the letter before it, and
    // an enclosing circle: different kinds of character that may not move the cursor.
    for (const char* mark : {"\xCC\x81", "\xE2\x80\x8B", "\xE1\x85\xA1", "\xE2\x83\x9D"}) {
        SCOPED_TRACE(mark);
        TerminalModel model;
        model.setUtf8(true);
        // The temporary string lives until the end of this statement, so the view into it holds
        // for the whole call.
        model.write(QByteArrayView(std::string(std::string("e") + mark + "\x1b[3bx").c_str()));
        EXPECT_EQ(model.rowText(0).right(1), "x");
        // The e and the x take two columns; the limit of 3 allows one for the mark but leaves no
        // room for three repeats.
        EXPECT_LE(model.cursorCol(), 3);
    }
}

TEST(TerminalEncodingSwitch, ALongRunOfBrokenBytesNeverStalls) {
    TerminalModel model;
    model.setUtf8(true);
    QByteArray junk;
    for (int i = 0; i < 200000; ++i) {
        // As 37 is odd, the products run through all 128 values before repeating, so the junk
        // holds every byte from 80 to FF, valid pairs and broken ones mixed.
        junk += char(0x80 + (i * 37) % 0x80);
    }
    model.write(junk + "\r\nend");
    // A long write may be taken in over several turns of the event loop, so the screen is read
    // once nothing is pending.
    ASSERT_TRUE(test::waitUntil([&] { return !model.hasPendingInput(); }, 30000));
    EXPECT_EQ(model.rowText(model.cursorRow()), "end");
    // Broken bytes count as taken in like others; the 5 are CR, LF and "end".
    EXPECT_EQ(model.bytesTakenIn(), junk.size() + 5);
}

}  // namespace
}  // namespace quillon
