/*
 * Feeds escape sequences and text to a TerminalModel and checks the state that a view reads back:
 * damaged rows, scrolled lines, cursor, colours and cells. Each test builds its own model, which
 * starts with 24 rows of 80 columns. Rows in the expected values count from 0, while the escape
 * sequences count from 1. Damage is read and cleared by the same call, so the order of writes and
 * takeDamage() calls decides each expected span. Just the large-write test needs the event loop to
 * turn.
 */
#include "provider/terminal_model.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillon {
namespace {

QString bytes(const char* text) {
    return QString::fromLatin1(text);
}

// Each number ends with a line break, so on a fresh model the cursor rests one row below the last
// number.
QString lines(int from, int count) {
    QString out;
    for (int i = from; i < from + count; ++i) {
        out += QStringLiteral("%1\r\n").arg(i);
    }
    return out;
}

TEST(TerminalModelDamage, CoversTheRowsAWriteChangedAndTheCursorRows) {
    TerminalModel model;
    // Drops any damage the new model starts with, so that the next span comes from the write
    // alone.
    model.takeDamage();
    model.write(bytes("\x1b[6;1Hx"));  // cursor from row 0 to row 5
    EXPECT_EQ(model.takeDamage(), (TerminalRowSpan{0, 5}));
    EXPECT_TRUE(model.takeDamage().isEmpty());

    // The cursor already stands on row 5 and stays there, so no second row joins the span.
    model.write(bytes("\x1b[6;4Hy"));
    EXPECT_EQ(model.takeDamage(), (TerminalRowSpan{5, 5}));

    model.write(bytes("\x1b[10;1Hab\x1b[3;1Hc"));  // damage gathers until taken
    model.write(bytes("\x1b[12;1Hd"));
    // The writes touch rows 9, 2 and 11. One span has to hold them all, so it also takes in rows
    // between them that did not change.
    EXPECT_EQ(model.takeDamage(), (TerminalRowSpan{2, 11}));
}

TEST(TerminalModelDamage, ScrollAndResizeDamageEveryRow) {
    TerminalModel model;
    // Puts the cursor on the last row, where a line feed scrolls instead of just moving down.
    model.write(bytes("\x1b[24;1H"));
    model.takeDamage();
    model.write(bytes("\r\n"));  // scrolls the whole screen
    EXPECT_EQ(model.takeDamage(), (TerminalRowSpan{0, 23}));

    model.resize(10, 40);
    EXPECT_EQ(model.takeDamage(), (TerminalRowSpan{0, 9}));
}

TEST(TerminalModelScrolledLines, CountsLinesLeavingTheScreenBeyondTheStore) {
    TerminalModel model;
    EXPECT_EQ(model.scrolledLineCount(), 0);
    model.write(lines(0, 30));  // 31 rows used: 7 left the screen
    EXPECT_EQ(model.scrolledLineCount(), 7);
    EXPECT_EQ(model.lineText(0), "0");

    model.write(lines(30, 2000));
    // 2030 numbered lines and the cursor's row make 2031 rows; less the 24 on screen, 2007 have
    // left. The 976 stored lines and the 24 on screen add up to 1000, so the count goes on rising
    // after old lines are dropped.
    EXPECT_EQ(model.scrolledLineCount(), 2007);
    EXPECT_EQ(model.scrollbackCount(), 1000 - 24);
    // The number of a line is its place for good: oldest stored = scrolled - stored.
    const qint64 oldest = model.scrolledLineCount() - model.scrollbackCount();
    // 2007 - 976 = 1031, and each line's text is its own number, so index 0 must read "1031".
    EXPECT_EQ(model.lineText(0), QString::number(oldest));

    // A taller screen takes lines back from the store.
    model.resize(30, 80);
    // Six more rows bring six lines back, so the count falls from 2007 to 2001. The first screen
    // row follows the stored lines in the numbering and shows the line with that number.
    EXPECT_EQ(model.scrolledLineCount(), 2001);
    EXPECT_EQ(model.lineText(model.scrollbackCount()), QString::number(2001));
}

TEST(TerminalModelCursor, FollowsTheDevicesVisibilityAndShape) {
    TerminalModel model;
    EXPECT_TRUE(model.cursor().visible);
    EXPECT_EQ(model.cursor().shape, TerminalCursor::Shape::block);
    model.write(bytes("ab\x1b[?25l"));
    EXPECT_FALSE(model.cursor().visible);
    // Hiding the cursor leaves its position readable: two letters put it in column 2.
    EXPECT_EQ(model.cursor().col, 2);
    model.write(bytes("\x1b[?25h\x1b[4 q"));
    EXPECT_TRUE(model.cursor().visible);
    EXPECT_EQ(model.cursor().shape, TerminalCursor::Shape::underline);
    model.write(bytes("\x1b[6 q"));
    EXPECT_EQ(model.cursor().shape, TerminalCursor::Shape::bar);
    model.write(bytes("\x1b[2 q"));
    EXPECT_EQ(model.cursor().shape, TerminalCursor::Shape::block);
}

// Covers the 16 base colours, then samples of the 6x6x6 cube and both ends of the grey ramp. Index
// 110 is 16 + 2*36 + 3*6 + 4, so its red, green and blue steps 2, 3 and 4 give 87, AF and D7.
TEST(TerminalModelPalette, IndexedColoursAsArgb) {
    const std::vector<std::pair<int, quint32>> cases = {
        {0, 0xFF000000},   {1, 0xFFCD3131},   {2, 0xFF0DBC79},   {3, 0xFFE5E510},
        {4, 0xFF2472C8},   {5, 0xFFBC3FBC},   {6, 0xFF11A8CD},   {7, 0xFFE5E5E5},
        {8, 0xFF666666},   {9, 0xFFF14C4C},   {10, 0xFF23D18B},  {11, 0xFFF5F543},
        {12, 0xFF3B8EEA},  {13, 0xFFD670D6},  {14, 0xFF29B8DB},  {15, 0xFFFFFFFF},
        {16, 0xFF000000},  {21, 0xFF0000FF},  {196, 0xFFFF0000}, {110, 0xFF87AFD7},
        {231, 0xFFFFFFFF}, {232, 0xFF080808}, {255, 0xFFEEEEEE},
    };
    for (const auto& [index, argb] : cases) {
        EXPECT_EQ(TerminalModel::paletteColor(index), argb) << "index " << index;
    }
    TerminalColor fallback;
    // A default-constructed colour has no value of its own and takes the caller's; a direct one
    // ignores the caller's.
    EXPECT_EQ(TerminalModel::resolve(fallback, 0x12345678u), 0x12345678u);
    TerminalColor direct{TerminalColor::Kind::rgb, 0, 0xFF010203u};
    EXPECT_EQ(TerminalModel::resolve(direct, 0), 0xFF010203u);
}

TEST(TerminalModelLineCells, GivesAttributesAndFitsStoredLinesToTheWidth) {
    TerminalModel model;
    model.write(bytes("\x1b[1;3;4;7;9;31;42mA\x1b[0mb"));
    std::vector<TerminalGridCell> cells;
    // Nothing is stored yet, so this index is 0 and means the first screen row.
    model.lineCells(model.scrollbackCount(), cells);
    ASSERT_EQ(cells.size(), 80u);
    EXPECT_EQ(cells[0].ch, U'A');
    EXPECT_EQ(cells[0].attrs,
              kAttrBold | kAttrItalic | kAttrUnderline | kAttrReverse | kAttrStrike);
    EXPECT_EQ(cells[0].fg.index, 1);
    EXPECT_EQ(cells[0].bg.index, 2);
    EXPECT_EQ(cells[1].ch, U'b');
    EXPECT_EQ(cells[1].attrs, 0);
    EXPECT_EQ(cells[2].ch, 0u);

    // A line stored at 80 columns, read at 100 and at 10.
    model.write(bytes("\r\n") + QString(79, QLatin1Char('x')) + "y" + lines(0, 30));
    model.resize(24, 100);
    // The numbered lines have pushed the first row off the screen, so the line with A and b is now
    // the oldest stored one.
    const int stored = 0;
    model.lineCells(stored, cells);
    ASSERT_EQ(cells.size(), 100u);
    EXPECT_EQ(cells[0].ch, U'A');
    EXPECT_EQ(cells[99].ch, 0u);
    model.resize(24, 10);
    model.lineCells(stored, cells);
    ASSERT_EQ(cells.size(), 10u);
    EXPECT_EQ(cells[1].ch, U'b');
    // Outside the store: blanks.
    model.lineCells(model.lineCount(), cells);
    EXPECT_EQ(cells[0].ch, 0u);
}

TEST(TerminalModelLargeWrites, AreTakenInSlicesOnLaterTurnsInOrder) {
    TerminalModel model;
    int changes = 0;
    QObject::connect(&model, &TerminalModel::changed, [&] { ++changes; });
    // Four and a half slices of a redrawn progress line (32 bytes each, so a
    // slice ends between two), then more text.
    const QString unit = bytes("\x1b[2K\r\x1b[32mprogress\x1b[0m 42%      ");
    ASSERT_EQ(unit.size(), 32);
    QString big;
    while (big.size() < TerminalModel::kWriteSlice * 4 + TerminalModel::kWriteSlice / 2) {
        big += unit;
    }
    // The first slice is taken in during this call. The remaining three and a half, with both
    // short texts behind them, need four later turns, which makes five changes in all.
    model.write(big + bytes("\r\nfirst"));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(model.hasPendingInput());
    EXPECT_EQ(model.rowText(0), "progress 42%");
    model.write(bytes("\r\nsecond"));  // waits behind the rest
    EXPECT_EQ(model.rowText(1), "");

    ASSERT_TRUE(test::waitUntil([&] { return !model.hasPendingInput(); }));
    EXPECT_EQ(model.rowText(1), "first");
    EXPECT_EQ(model.rowText(2), "second");
    EXPECT_EQ(changes, 5);  // one per slice

    model.write(bytes(" third"));  // nothing waiting: taken in at once
    EXPECT_EQ(model.rowText(2), "second third");
}

}  // namespace
}  // namespace quillon
