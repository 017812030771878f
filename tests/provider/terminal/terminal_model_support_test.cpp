#include "provider/terminal_model.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillon {
namespace {

// Waits until a write larger than one slice has been taken in whole.
void takeAll(TerminalModel& model) {
    ASSERT_TRUE(test::waitUntil([&] { return !model.hasPendingInput(); }, 30000));
}

QString bytes(const char* text) {
    return QString::fromLatin1(text);
}

QString lines(int from, int count) {
    QString out;
    for (int i = from; i < from + count; ++i) {
        out += QStringLiteral("%1\r\n").arg(i);
    }
    return out;
}

using Spans = std::vector<TerminalDamage::Span>;

// Damage is by line number: a scroll into the store moves lines without
// changing them, so only the lines that really changed are reported.
struct DamageCase {
    const char* name;
    const char* setup;  // written, then its damage taken
    const char* write;
    Spans expected;
    qint64 scrolled;  // lines pushed into the store by setup and write
};

class TerminalModelDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(TerminalModelDamage, NamesTheLinesThatChanged) {
    const DamageCase& c = GetParam();
    TerminalModel model;
    model.write(bytes(c.setup));
    model.takeDamage();
    model.write(bytes(c.write));
    const TerminalDamage damage = model.takeDamage();
    EXPECT_FALSE(damage.isAll());
    EXPECT_EQ(damage.spans(), c.expected);
    EXPECT_EQ(model.scrolledLineCount(), c.scrolled);
    EXPECT_TRUE(model.takeDamage().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Writes, TerminalModelDamage,
    ::testing::Values(
        // The cursor is not in the cells: moving it changes no line.
        DamageCase{"cursorMovesAlone", "", "\x1b[6;4H\x1b[?25l\x1b[4 q", {}, 0},
        DamageCase{"textAfterAMove", "", "\x1b[6;1Hx", {{5, 5}}, 0},
        DamageCase{"inPlace", "\x1b[6;1H", "\x1b[6;4Hy", {{5, 5}}, 0},
        // Within one write the library reports one block around its changes.
        DamageCase{"oneWriteOneBlock", "", "\x1b[10;1Hab\x1b[3;1Hc\x1b[12;1Hd", {{2, 11}}, 0},
        // A line at the bottom: the line written and the one uncovered, not
        // the 22 rows the scroll moved.
        DamageCase{"lineAtTheBottom", "\x1b[24;1H", "abc\r\n", {{23, 24}}, 1},
        DamageCase{"tenLinesAtTheBottom",
                   "\x1b[24;1H",
                   "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\n",
                   {{23, 33}},
                   10},
        DamageCase{"bareLineFeed", "\x1b[24;1H", "\n", {{24, 24}}, 1},
        DamageCase{"scrollUpSequence", "\x1b[24;1H", "\x1b[3S", {{24, 26}}, 3},
        // A region below the top scrolls without the store: its moved rows
        // show other lines now.
        DamageCase{"regionBelowTheTop", "\x1b[5;10r\x1b[10;1H", "\n", {{4, 9}}, 0},
        // A region at the top feeds the store; the rows under it stay put
        // and so carry other line numbers.
        DamageCase{"regionAtTheTop", "\x1b[1;10r\x1b[10;1H", "\n", {{10, 24}}, 1},
        DamageCase{"reverseIndexAtTheTop", "\x1b[H", "\x1bM", {{0, 23}}, 0},
        DamageCase{"eraseDisplay", "\x1b[24;1H\r\n", "\x1b[2J", {{1, 24}}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalModelDamage, GathersSeparateWritesUntilTaken) {
    TerminalModel model;
    model.takeDamage();
    model.write(bytes("\x1b[10;1Hab"));
    model.write(bytes("\x1b[3;1Hc"));
    model.write(bytes("\x1b[12;1Hd"));
    EXPECT_EQ(model.takeDamage().spans(), (Spans{{2, 2}, {9, 9}, {11, 11}}));
}

TEST(TerminalModelDamageAll, ResizeDamagesEverything) {
    TerminalModel model;
    EXPECT_TRUE(model.takeDamage().isAll());  // a new model has nothing on screen yet
    model.write(lines(0, 40));
    model.takeDamage();
    model.resize(10, 40);
    EXPECT_TRUE(model.takeDamage().isAll());
    model.write(bytes("x"));
    EXPECT_FALSE(model.takeDamage().isAll());
}

// --- damage spans ------------------------------------------------------------

struct SpansCase {
    const char* name;
    std::vector<std::pair<qint64, qint64>> added;
    Spans expected;
};

class TerminalDamageSpans : public ::testing::TestWithParam<SpansCase> {};

TEST_P(TerminalDamageSpans, StayOrderedDisjointAndFew) {
    const SpansCase& c = GetParam();
    TerminalDamage damage;
    for (const auto& [first, last] : c.added) {
        damage.add(first, last);
    }
    EXPECT_EQ(damage.spans(), c.expected);
    for (qint64 line = -2; line < 120; ++line) {
        const bool inside = std::any_of(c.expected.begin(), c.expected.end(), [&](const auto& s) {
            return s.first <= line && line <= s.last;
        });
        EXPECT_EQ(damage.contains(line), inside) << "line " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Adds, TerminalDamageSpans,
    ::testing::Values(
        SpansCase{"none", {}, {}}, SpansCase{"emptySpanIgnored", {{5, 4}}, {}},
        SpansCase{"sortedApart", {{20, 22}, {5, 6}, {40, 40}}, {{5, 6}, {20, 22}, {40, 40}}},
        SpansCase{"overlapping", {{5, 10}, {8, 15}}, {{5, 15}}},
        SpansCase{"touching", {{5, 10}, {11, 12}, {3, 4}}, {{3, 12}}},
        SpansCase{"bridging", {{5, 6}, {10, 11}, {20, 21}, {7, 9}}, {{5, 11}, {20, 21}}},
        SpansCase{"swallowing", {{5, 6}, {10, 11}, {2, 30}}, {{2, 30}}},
        // A ninth span joins the two closest neighbours (gap 3 at 50..53).
        SpansCase{"capped",
                  {{0, 0},
                   {10, 10},
                   {20, 20},
                   {30, 30},
                   {40, 40},
                   {50, 50},
                   {53, 53},
                   {70, 70},
                   {90, 90}},
                  {{0, 0}, {10, 10}, {20, 20}, {30, 30}, {40, 40}, {50, 53}, {70, 70}, {90, 90}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalDamageAll, CoversEveryLineUntilCleared) {
    TerminalDamage damage;
    damage.add(3, 4);
    damage.addAll();
    damage.add(7, 8);
    EXPECT_TRUE(damage.isAll());
    EXPECT_TRUE(damage.spans().empty());
    EXPECT_TRUE(damage.contains(-100));
    EXPECT_TRUE(damage.contains(1'000'000));
    damage.clear();
    EXPECT_TRUE(damage.isEmpty());
    EXPECT_FALSE(damage.contains(3));
}

TEST(TerminalModelScrolledLines, CountsLinesLeavingTheScreenBeyondTheStore) {
    TerminalModel model;
    EXPECT_EQ(model.scrolledLineCount(), 0);
    model.write(lines(0, 30));  // 31 rows used: 7 left the screen
    EXPECT_EQ(model.scrolledLineCount(), 7);
    EXPECT_EQ(model.lineText(0), "0");

    model.write(lines(30, 2000));
    takeAll(model);
    EXPECT_EQ(model.scrolledLineCount(), 2007);
    EXPECT_EQ(model.scrollbackCount(), 1000 - 24);
    // The number of a line is its place for good: oldest stored = scrolled - stored.
    const qint64 oldest = model.scrolledLineCount() - model.scrollbackCount();
    EXPECT_EQ(model.lineText(0), QString::number(oldest));

    // A taller screen takes lines back from the store.
    model.resize(30, 80);
    EXPECT_EQ(model.scrolledLineCount(), 2001);
    EXPECT_EQ(model.lineText(model.scrollbackCount()), QString::number(2001));
}

TEST(TerminalModelCursor, FollowsTheDevicesVisibilityAndShape) {
    TerminalModel model;
    EXPECT_TRUE(model.cursor().visible);
    EXPECT_EQ(model.cursor().shape, TerminalCursor::Shape::block);
    model.write(bytes("ab\x1b[?25l"));
    EXPECT_FALSE(model.cursor().visible);
    EXPECT_EQ(model.cursor().col, 2);
    model.write(bytes("\x1b[?25h\x1b[4 q"));
    EXPECT_TRUE(model.cursor().visible);
    EXPECT_EQ(model.cursor().shape, TerminalCursor::Shape::underline);
    model.write(bytes("\x1b[6 q"));
    EXPECT_EQ(model.cursor().shape, TerminalCursor::Shape::bar);
    model.write(bytes("\x1b[2 q"));
    EXPECT_EQ(model.cursor().shape, TerminalCursor::Shape::block);
}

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
    EXPECT_EQ(TerminalModel::resolve(fallback, 0x12345678u), 0x12345678u);
    TerminalColor direct{TerminalColor::Kind::rgb, 0, 0xFF010203u};
    EXPECT_EQ(TerminalModel::resolve(direct, 0), 0xFF010203u);
}

TEST(TerminalModelLineCells, GivesAttributesAndFitsStoredLinesToTheWidth) {
    TerminalModel model;
    model.write(bytes("\x1b[1;3;4;7;9;31;42mA\x1b[0mb"));
    std::vector<TerminalGridCell> cells;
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
    // Four and a half slices' worth of a redrawn progress line (32 bytes
    // each), then more text.
    const QString unit = bytes("\x1b[2K\r\x1b[32mprogress\x1b[0m 42%      ");
    ASSERT_EQ(unit.size(), 32);
    QString big;
    while (big.size() < TerminalModel::kWriteSlice * 4 + TerminalModel::kWriteSlice / 2) {
        big += unit;
    }
    model.write(big + bytes("\r\nfirst"));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(model.hasPendingInput());
    // A slice ends after its work, possibly inside a redraw of the line.
    EXPECT_TRUE(QStringLiteral("progress 42%").startsWith(model.rowText(0)))
        << model.rowText(0).toStdString();
    model.write(bytes("\r\nsecond"));  // waits behind the rest
    EXPECT_EQ(model.rowText(1), "");

    ASSERT_TRUE(test::waitUntil([&] { return !model.hasPendingInput(); }));
    EXPECT_EQ(model.rowText(1), "first");
    EXPECT_EQ(model.rowText(2), "second");
    // One per slice; a slice also ends early when its work runs long.
    EXPECT_GE(changes, 5);

    model.write(bytes(" third"));  // nothing waiting: taken in at once
    EXPECT_EQ(model.rowText(2), "second third");
}

}  // namespace
}  // namespace quillon
