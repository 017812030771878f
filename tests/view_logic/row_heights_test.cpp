/*
 * Compares two containers of row heights with plain lists that get the same changes. After each
 * batch, a check walks the plain list with a running sum and asks the container for every row's
 * top, for the row at its first and last pixel, and for the total. Each change must therefore go
 * to both sides before the next check. The random generators have fixed seeds, so a failure comes
 * back on the next run.
 */
#include "view_logic/row_heights.h"
#include "view_logic/two_way_row_heights.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

namespace quillon {
namespace {

// The offsets of the rows against a plain running sum, across appends,
// corrections and re-estimates, over several blocks of rows.
TEST(RowHeights, OffsetsAndLookupsMatchARunningSum) {
    RowHeights heights;
    std::vector<int> plain;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> height(0, 90);
    // A failed ASSERT leaves just this lambda; the test body goes on after it.
    const auto check = [&] {
        ASSERT_EQ(heights.size(), qsizetype(plain.size()));
        qint64 top = 0;
        for (std::size_t row = 0; row < plain.size(); ++row) {
            ASSERT_EQ(heights.top(qsizetype(row)), top) << row;
            // A row of height 0 covers no pixel, so no offset can be expected to lead to it.
            if (plain[row] > 0) {
                ASSERT_EQ(heights.rowAt(top), qsizetype(row)) << row;
                ASSERT_EQ(heights.rowAt(top + plain[row] - 1), qsizetype(row)) << row;
            }
            top += plain[row];
        }
        ASSERT_EQ(heights.total(), top);
    };

    for (int i = 0; i < 1300; ++i) {
        plain.push_back(height(random));
        heights.append(plain.back());
    }
    check();
    for (int i = 0; i < 400; ++i) {
        const auto row = std::uniform_int_distribution<std::size_t>(0, plain.size() - 1)(random);
        plain[row] = height(random);
        heights.setMeasured(qsizetype(row), plain[row]);
        EXPECT_TRUE(heights.isMeasured(qsizetype(row)));
        // Appending after corrections keeps the tree consistent too.
        plain.push_back(height(random));
        heights.append(plain.back());
    }
    check();
    // The callback stores the new estimate in the plain list and returns the same value, which
    // keeps both sides equal.
    heights.reestimate([&](qsizetype row) { return plain[std::size_t(row)] = int(row % 17) + 1; });
    // New estimates replace measured heights too, so the rows no longer count as measured.
    EXPECT_FALSE(heights.isMeasured(5));
    check();
}

TEST(RowHeights, OffsetsOutsideTheRowsGiveTheFirstOrLastRow) {
    RowHeights heights;
    EXPECT_EQ(heights.rowAt(0), -1);
    heights.append(10);
    heights.append(20);
    EXPECT_EQ(heights.rowAt(-5), 0);
    // The rows cover offsets 0 to 29, so 30 is already past the end and gives the last row.
    EXPECT_EQ(heights.rowAt(30), 1);
    EXPECT_EQ(heights.rowAt(1'000'000), 1);
    // One past the last row is a valid argument and gives the total height.
    EXPECT_EQ(heights.top(2), 30);
}

// Rows added at both ends, corrected and re-estimated, against a plain list
// of heights: every offset and every lookup, across the seam between the
// prepended and the appended rows.
TEST(TwoWayRowHeights, OffsetsAndLookupsMatchARunningSumWhileGrowingBothWays) {
    TwoWayRowHeights heights;
    std::deque<int> plain;
    std::mt19937 random(11);
    // Heights start at 1 here, so every row owns a pixel and the check needs no exception for
    // empty rows.
    std::uniform_int_distribution<int> height(1, 90);
    const auto check = [&] {
        ASSERT_EQ(heights.size(), qsizetype(plain.size()));
        qint64 top = 0;
        for (std::size_t row = 0; row < plain.size(); ++row) {
            ASSERT_EQ(heights.height(qsizetype(row)), plain[row]) << row;
            ASSERT_EQ(heights.top(qsizetype(row)), top) << row;
            ASSERT_EQ(heights.rowAt(top), qsizetype(row)) << row;
            ASSERT_EQ(heights.rowAt(top + plain[row] - 1), qsizetype(row)) << row;
            top += plain[row];
        }
        ASSERT_EQ(heights.top(qsizetype(plain.size())), top);
        ASSERT_EQ(heights.total(), top);
    };

    EXPECT_EQ(heights.rowAt(0), -1);
    for (int i = 0; i < 700; ++i) {
        plain.push_front(height(random));
        heights.prepend(plain.front());
        // One append for every three prepends puts the seam off the middle: 700 rows before it and
        // 234 after.
        if (i % 3 == 0) {
            plain.push_back(height(random));
            heights.append(plain.back());
        }
    }
    check();
    for (int i = 0; i < 300; ++i) {
        const auto row = std::uniform_int_distribution<std::size_t>(0, plain.size() - 1)(random);
        plain[row] = height(random);
        heights.setMeasured(qsizetype(row), plain[row]);
        EXPECT_TRUE(heights.isMeasured(qsizetype(row)));
        plain.push_front(height(random));
        heights.prepend(plain.front());
        // Prepending moves every row's index up by one, so index 0 is now the new row, which holds
        // just an estimate.
        EXPECT_FALSE(heights.isMeasured(0));
    }
    check();
    EXPECT_EQ(heights.rowAt(-3), 0);
    EXPECT_EQ(heights.rowAt(heights.total() + 5), qsizetype(plain.size()) - 1);
    heights.reestimate([&](qsizetype row) { return plain[std::size_t(row)] = int(row % 13) + 1; });
    EXPECT_FALSE(heights.isMeasured(3));
    check();
    heights.clear();
    plain.clear();
    EXPECT_TRUE(heights.isEmpty());
    // Filling it again after clear() shows that no offsets from the old rows remain.
    heights.append(4);
    plain.push_back(4);
    check();
}

}  // namespace
}  // namespace quillon
