/*
 * Checks how long lines split into visual lines and how a scroll bar value maps to a row and a
 * visual line within it. Spans are half-open character offsets, so a span's end is the first
 * offset it does not hold. The scroll tests share one list of extra visual lines per row and run
 * the mapping in both directions, so the two functions are held to the same numbering.
 */
#include "view_logic/line_wrap.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

using Span = std::pair<qint64, qint64>;

struct WrapCase {
    const char* name;
    std::vector<qint64> hardStarts;
    qint64 length;
    int columns;
    std::vector<Span> spans;  // every visual line, top to bottom
};

class LineWraps : public ::testing::TestWithParam<WrapCase> {};

TEST_P(LineWraps, SplitEachHardLineIntoWholeColumns) {
    const WrapCase& c = GetParam();
    LineWrap wrap;
    wrap.wrap(c.hardStarts, c.length, c.columns);
    // Stops here on a wrong count, so the loop never asks for a span that does not exist.
    ASSERT_EQ(wrap.visualCount(), qint64(c.spans.size()));
    for (std::size_t v = 0; v < c.spans.size(); ++v) {
        EXPECT_EQ(wrap.span(qint64(v)), c.spans[v]) << "visual line " << v;
    }
}

// In HardLines the breaks at offsets 3 and 29 belong to no span, and the last start equals the
// length, which still gives one empty visual line.
INSTANTIATE_TEST_SUITE_P(
    Table, LineWraps,
    ::testing::Values(
        WrapCase{"Short", {0}, 7, 10, {{0, 7}}}, WrapCase{"Empty", {0}, 0, 10, {{0, 0}}},
        WrapCase{"ExactlyTheWidth", {0}, 10, 10, {{0, 10}}},
        WrapCase{"OneOver", {0}, 11, 10, {{0, 10}, {10, 11}}},
        // "abc\n" + 25 characters + "\n" + "": three hard lines, the last empty.
        WrapCase{"HardLines", {0, 4, 30}, 30, 10, {{0, 3}, {4, 14}, {14, 24}, {24, 29}, {30, 30}}},
        WrapCase{"NoStartsIsOneLine", {}, 5, 10, {{0, 5}}},
        WrapCase{"ZeroColumnsCountAsOne", {0}, 3, 0, {{0, 1}, {1, 2}, {2, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineWrap, AHugeLineCostsItsHardLinesNotItsLength) {
    LineWrap wrap;
    const qint64 length = qint64(64) << 20;
    wrap.wrap({0}, length, 100);
    // Rounds up: 67108864 characters in 100 columns give 671089 visual lines, the last holding the
    // 64 characters from 67108800 on.
    EXPECT_EQ(wrap.visualCount(), (length + 99) / 100);
    EXPECT_EQ(wrap.span(wrap.visualCount() - 1), Span((length - 1) / 100 * 100, length));
}

// Rows 2 and 5 wrap into 3 and 2 visual lines: values 0..10 over 8 rows.
const std::vector<RowExtra> kExtras{{2, 2}, {5, 1}};

struct ScrollCase {
    qint64 value;
    qsizetype row;
    qint64 sub;
};

class ScrollMapping : public ::testing::TestWithParam<ScrollCase> {};

// Value 8 passes rows 0 to 4, which take 7 values with row 2's extras, and lands on row 5, sub 1.
// Back again: 5 + 2 + 1 = 8.
TEST_P(ScrollMapping, ValueAndRowMapBothWays) {
    const ScrollCase& c = GetParam();
    EXPECT_EQ(rowAtScrollValue(c.value, kExtras, 8), std::pair(c.row, c.sub));
    EXPECT_EQ(scrollValueOf(c.row, c.sub, kExtras), c.value);
}

INSTANTIATE_TEST_SUITE_P(Table, ScrollMapping,
                         ::testing::Values(ScrollCase{0, 0, 0}, ScrollCase{1, 1, 0},
                                           ScrollCase{2, 2, 0}, ScrollCase{3, 2, 1},
                                           ScrollCase{4, 2, 2}, ScrollCase{5, 3, 0},
                                           ScrollCase{7, 5, 0}, ScrollCase{8, 5, 1},
                                           ScrollCase{9, 6, 0}, ScrollCase{10, 7, 0}));

TEST(ScrollMapping, ValuesOutsideTheListClampToItsEnds) {
    EXPECT_EQ(rowAtScrollValue(-4, kExtras, 8), std::pair(qsizetype(0), qint64(0)));
    EXPECT_EQ(rowAtScrollValue(500, kExtras, 8), std::pair(qsizetype(7), qint64(0)));
    // An empty list has no last row to clamp to and gives row 0.
    EXPECT_EQ(rowAtScrollValue(3, {}, 0), std::pair(qsizetype(0), qint64(0)));
    EXPECT_EQ(rowAtScrollValue(3, {}, 10), std::pair(qsizetype(3), qint64(0)));
}

}  // namespace
}  // namespace quillon
