#include "view_logic/scroll_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

constexpr int kHeight = 100;

// Rows of `height` pixels for lines first..last, the first at `y`.
std::vector<PaintedRow> rows(qint64 first, qint64 last, int y, int height = 20) {
    std::vector<PaintedRow> out;
    for (qint64 line = first; line <= last; ++line, y += height) {
        out.push_back(PaintedRow{line, 0, y, height});
    }
    return out;
}

struct PlanCase {
    const char* name;
    std::vector<PaintedRow> before;
    std::vector<PaintedRow> now;
    std::optional<ScrollPlan> plan;
};

class ScrollPlans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ScrollPlans, MoveThePaintedRowsAndPaintOnlyWhatIsNew) {
    const PlanCase& c = GetParam();
    EXPECT_EQ(planScroll(c.before, c.now, kHeight), c.plan);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScrollPlans,
    ::testing::Values(
        // Lines 0..4 at y 4 fill the view; two lines arrive and the view
        // follows: everything moves up 40 px, lines 5 and 6 are new.
        PlanCase{"TwoLinesArriveWhileFollowing", rows(0, 4, 4), rows(2, 6, 4),
                 ScrollPlan{40, 4, 44}},
        // The old bottom row was cut by the viewport's edge: it is painted again.
        PlanCase{"ACutRowIsPaintedAgain", rows(0, 5, -10), rows(1, 6, -10), ScrollPlan{20, 0, 70}},
        // Nothing moved and nothing came: nothing to paint.
        PlanCase{"Unchanged", rows(0, 4, 4), rows(0, 4, 4), ScrollPlan{0, 0, kHeight}},
        // A view not yet full gains a row below the others.
        PlanCase{"ARowBelowTheOthers", rows(0, 1, 4), rows(0, 2, 4), ScrollPlan{0, 0, 44}},
        // Rows taken away leave their pixels: the space below is painted.
        PlanCase{"RowsGone", rows(0, 3, 4), rows(0, 1, 4), ScrollPlan{0, 0, 44}},
        // A row whose height changed (an estimate corrected) and all below it.
        PlanCase{"ARowChangedHeight",
                 rows(0, 3, 0),
                 {{1, 0, -20, 20}, {2, 0, 0, 20}, {3, 0, 20, 30}, {4, 0, 50, 20}},
                 ScrollPlan{40, 0, 20}},
        // Moved down (a line inserted above) or further than a page: all of it.
        PlanCase{"MovedDown", rows(1, 4, 4), rows(0, 3, 4), std::nullopt},
        PlanCase{"MovedAPageOrMore", rows(0, 4, 0), rows(5, 9, 0), std::nullopt},
        PlanCase{"NothingPaintedYet", {}, rows(0, 4, 4), std::nullopt},
        PlanCase{"NothingLeft", rows(0, 4, 4), {}, std::nullopt},
        // Parts of one wrapped line count as rows of their own.
        PlanCase{"WrappedParts",
                 {{7, 0, 4, 20}, {7, 80, 24, 20}, {7, 160, 44, 20}, {8, 0, 64, 20}},
                 {{7, 80, 4, 20}, {7, 160, 24, 20}, {8, 0, 44, 20}, {9, 0, 64, 20}},
                 ScrollPlan{20, 4, 64}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon
