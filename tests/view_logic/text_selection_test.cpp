/*
 * Checks a text selection held as an anchor, which stays put, and a caret, which moves. Queries
 * put the two in reading order first, so the drag direction does not matter. For a given line and
 * its length the selection answers with a start and end offset, and separately whether the line
 * break after it is covered.
 */
#include "view_logic/text_selection.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

// What a selection from `anchor` to `caret` covers of lines 4..7, each 10
// characters long (offsets past the end stand for "the end").
struct RangeCase {
    const char* name;
    TextPosition anchor;
    TextPosition caret;
    // The second offset is where the range stops, so {3, 10} on a line of 10 characters runs to
    // its end. A line without selected text gives {0, 0}.
    std::pair<qint64, qint64> onLine[4];  // lines 4, 5, 6, 7
    // A break counts when the selection goes on to a later line. An empty initialiser in the table
    // makes all four false.
    bool breakAfter[4];
};

class TextSelectionRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(TextSelectionRanges, CoverTheLinesBetweenAnchorAndCaretInReadingOrder) {
    const RangeCase& c = GetParam();
    TextSelection selection;
    selection.start(c.anchor);
    selection.extendTo(c.caret);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(4 + i);
        EXPECT_EQ(selection.rangeOn(4 + i, 10), c.onLine[i]);
        EXPECT_EQ(selection.coversBreakAfter(4 + i), c.breakAfter[i]);
    }
    EXPECT_EQ(selection.begin(), std::min(c.anchor, c.caret));
    EXPECT_EQ(selection.end(), std::max(c.anchor, c.caret));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextSelectionRanges,
    ::testing::Values(
        RangeCase{"WithinOneLine", {5, 2}, {5, 7}, {{0, 0}, {2, 7}, {0, 0}, {0, 0}}, {}},
        RangeCase{"BackwardsWithinOneLine", {5, 7}, {5, 2}, {{0, 0}, {2, 7}, {0, 0}, {0, 0}}, {}},
        RangeCase{"AcrossLines",
                  {4, 3},
                  {6, 4},
                  {{3, 10}, {0, 10}, {0, 4}, {0, 0}},
                  {true, true, false, false}},
        RangeCase{"DraggedUpwards",
                  {6, 4},
                  {4, 3},
                  {{3, 10}, {0, 10}, {0, 4}, {0, 0}},
                  {true, true, false, false}},
        RangeCase{"CaretPastTheEndMeansTheEnd",
                  {6, 0},
                  {7, 1'000'000},
                  {{0, 0}, {0, 0}, {0, 10}, {0, 10}},
                  {false, false, true, false}},
        RangeCase{"FromTheStartOfALineToTheStartOfTheNext",
                  {5, 0},
                  {6, 0},
                  {{0, 0}, {0, 10}, {0, 0}, {0, 0}},
                  {false, true, false, false}},
        RangeCase{"Empty", {5, 3}, {5, 3}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Active and empty are separate states: a selection whose ends meet is active but covers nothing,
// and clearing it also resets the ranges.
TEST(TextSelection, IsActiveFromItsStartUntilClearedAndEmptyWhileEndsMeet) {
    TextSelection selection;
    EXPECT_FALSE(selection.isActive());
    EXPECT_TRUE(selection.isEmpty());
    // Extending a selection never started starts it there.
    selection.extendTo({3, 4});
    EXPECT_TRUE(selection.isActive());
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_EQ(selection.anchor(), (TextPosition{3, 4}));
    selection.extendTo({3, 9});
    EXPECT_FALSE(selection.isEmpty());
    EXPECT_EQ(selection.anchor(), (TextPosition{3, 4}));
    EXPECT_EQ(selection.caret(), (TextPosition{3, 9}));
    selection.clear();
    EXPECT_FALSE(selection.isActive());
    EXPECT_EQ(selection.rangeOn(3, 20), (std::pair<qint64, qint64>(0, 0)));
}

// Both ends are clamped to the length: offsets 5 and 40 on a line of 3 characters both become 3,
// an empty range at the line's end. A negative length counts as 0.
TEST(TextSelection, AShorterLineThanTheOffsetsClampsTheRange) {
    TextSelection selection;
    selection.set({2, 5}, {2, 40});
    EXPECT_EQ(selection.rangeOn(2, 3), (std::pair<qint64, qint64>(3, 3)));
    EXPECT_EQ(selection.rangeOn(2, 30), (std::pair<qint64, qint64>(5, 30)));
    EXPECT_EQ(selection.rangeOn(2, -1), (std::pair<qint64, qint64>(0, 0)));
}

}  // namespace
}  // namespace quillon
