/*
 * Checks how a terminal view turns a change of its top line and a set of damaged lines into the
 * least painting. The plan first says how far to move the pixels already on screen, then which
 * view rows to paint afterwards. Damage goes in as absolute line numbers and comes out as rows
 * relative to the new top, with both ends of a span included.
 */
#include "view_logic/terminal_repaint_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quillon {
namespace {

using Rows = std::vector<TerminalRowSpan>;

struct PlanCase {
    const char* name;
    qint64 paintedTop;
    qint64 top;
    std::vector<std::pair<qint64, qint64>> damaged;  // line spans
    bool all;
    int scrollRows;
    Rows rows;
};

class TerminalRepaintPlanTest : public ::testing::TestWithParam<PlanCase> {};

// The table's figures rest on a view of 24 rows, so rows run from 0 to 23 and a jump of 24 keeps
// nothing.
TEST_P(TerminalRepaintPlanTest, MovesWhatIsKeptAndPaintsTheRest) {
    const PlanCase& c = GetParam();
    constexpr int kRows = 24;
    TerminalDamage damage;
    for (const auto& [first, last] : c.damaged) {
        damage.add(first, last);
    }
    const TerminalRepaintPlan plan = TerminalRepaintPlan::make(c.paintedTop, c.top, kRows, damage);
    EXPECT_EQ(plan.all, c.all);
    EXPECT_EQ(plan.scrollRows, c.scrollRows);
    EXPECT_EQ(plan.rows, c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalRepaintPlanTest,
    ::testing::Values(
        PlanCase{"nothing", 100, 100, {}, false, 0, {}},
        // Following: one line arrived; the old bottom line got its text.
        PlanCase{"oneLineArrives", 100, 101, {{123, 124}}, false, 1, {{22, 23}}},
        PlanCase{"threeLinesAndAChangeAbove",
                 100,
                 103,
                 {{110, 110}, {123, 126}},
                 false,
                 3,
                 {{7, 7}, {20, 23}}},
        PlanCase{"inPlace", 100, 100, {{105, 106}, {108, 108}}, false, 0, {{5, 6}, {8, 8}}},
        // Reading older lines: changes outside the view paint nothing.
        PlanCase{"changesOutOfView", 100, 100, {{10, 99}, {124, 300}}, false, 0, {}},
        PlanCase{
            "clippedAtBothEdges", 100, 100, {{90, 101}, {122, 130}}, false, 0, {{0, 1}, {22, 23}}},
        PlanCase{"scrolledBackByTheUser", 100, 98, {}, false, -2, {{0, 1}}},
        PlanCase{"scrolledBackWithAChange", 100, 95, {{96, 96}}, false, -5, {{0, 4}}},
        PlanCase{"aScreenfulOrMore", 100, 124, {}, true, 0, {{0, 23}}},
        PlanCase{"aScreenfulBack", 100, 76, {}, true, 0, {{0, 23}}},
        PlanCase{"almostAScreenful", 100, 123, {}, false, 23, {{1, 23}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The top moves by one line here, yet scrollRows stays 0: moving pixels is pointless when every
// row is painted anyway.
TEST(TerminalRepaintPlanAll, WholeDamagePaintsEveryRowWithoutAMove) {
    TerminalDamage damage;
    damage.addAll();
    const TerminalRepaintPlan plan = TerminalRepaintPlan::make(100, 101, 10, damage);
    EXPECT_TRUE(plan.all);
    EXPECT_EQ(plan.scrollRows, 0);
    EXPECT_EQ(plan.rows, (Rows{{0, 9}}));
    EXPECT_FALSE(TerminalRepaintPlan::make(100, 101, 0, damage).all);  // no rows, no paint
}

}  // namespace
}  // namespace quillon
