#include "view_logic/split_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillon {
namespace {

constexpr double kEps = 1e-9;

void expectFractions(const QList<double>& actual, const QList<double>& expected,
                     double eps = kEps) {
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], eps) << "pane " << i;
    }
}

// The layout pass: what the fractions and pane extents become for a given
// space along the axis.
struct LayoutCase {
    const char* name;
    QList<double> fractions;
    double extent;
    QList<double> fractionsAfter;
    QList<double> sizes;
};

class LayoutPass : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutPass, RestoresTheMinimumsAndKeepsTheSpaceExact) {
    const LayoutCase& c = GetParam();
    SplitLayout layout(c.fractions);
    const QList<double> sizes = layout.layout(c.extent);
    expectFractions(layout.fractions(), c.fractionsAfter, 1e-4);
    expectFractions(sizes, c.sizes, 1e-6);
    double total = 0;
    for (double s : sizes) {
        total += s;
    }
    EXPECT_NEAR(total + 12.0 * (c.fractions.size() - 1), c.extent, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutPass,
    ::testing::Values(
        // 1000 wide: 988 available, the small pane raised to 200 / 988.
        LayoutCase{"wideNinetyTen", {0.9, 0.1}, 1000, {0.7976, 0.2024}, {788, 200}},
        LayoutCase{"wideTenNinety", {0.1, 0.9}, 1000, {0.2024, 0.7976}, {200, 788}},
        LayoutCase{"roomEnoughUnchanged", {0.5, 0.5}, 1000, {0.5, 0.5}, {494, 494}},
        // The split area of a 400 x 400 window: 291 available, minimums 145.5.
        LayoutCase{"minimumWindowHalves", {0.5, 0.5}, 303, {0.5, 0.5}, {145.5, 145.5}},
        LayoutCase{"minimumWindowSkewed", {0.9, 0.1}, 303, {0.5, 0.5}, {145.5, 145.5}},
        // Exactly the sum of the minimums: nothing shrinks, both at 200.
        LayoutCase{"exactlyTheMinimums", {0.7, 0.3}, 412, {0.5, 0.5}, {200, 200}},
        // Three panes: the one below its minimum is raised, the other two give
        // the same share of their excess.
        LayoutCase{"threePanes", {0.45, 0.1, 0.45}, 1024, {0.4, 0.2, 0.4}, {400, 200, 400}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitLayoutMinimums, ShrinkInProportionWhenTheSpaceIsShort) {
    SplitLayout layout({0.5, 0.5});
    layout.layout(303);
    EXPECT_DOUBLE_EQ(layout.available(), 291);
    EXPECT_DOUBLE_EQ(layout.minSizeForIndex(0), 145.5);
    EXPECT_DOUBLE_EQ(layout.minSizeForIndex(1), 145.5);
    layout.layout(1000);
    EXPECT_DOUBLE_EQ(layout.minSizeForIndex(0), 200);
    EXPECT_DOUBLE_EQ(layout.minFractionForIndex0(1), 200.0 / 988.0);
}

TEST(SplitLayoutMinimums, NoRoomAtAllLeavesTheFractionsAlone) {
    // A widget not laid out yet reports 0; that must not divide by zero.
    for (double extent : {0.0, 5.0, 12.0}) {
        SplitLayout layout({0.9, 0.1});
        const QList<double> sizes = layout.layout(extent);
        expectFractions(layout.fractions(), {0.9, 0.1});
        expectFractions(sizes, {0, 0});
        for (double f : layout.fractions()) {
            EXPECT_TRUE(std::isfinite(f));
        }
    }
}

// Drags on the splitter: pointer movement along the axis in pixels.
struct DragCase {
    const char* name;
    QList<double> fractions;
    double extent;
    int splitter;
    QList<double> moves;
    QList<double> sizesAfter;
};

class Drag : public ::testing::TestWithParam<DragCase> {};

TEST_P(Drag, MovesTheSplitterWithinTheMinimums) {
    const DragCase& c = GetParam();
    SplitLayout layout(c.fractions);
    layout.layout(c.extent);
    for (double move : c.moves) {
        layout.updateSpacing(move, c.splitter);
    }
    expectFractions(layout.sizes(), c.sizesAfter, 1e-6);
    EXPECT_TRUE(layout._verifyFractionsSumTo1());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Drag,
    ::testing::Values(
        // 400 px to the left: the left pane stops at its minimum.
        DragCase{"leftStopsAtMinimum", {0.5, 0.5}, 1000, 0, {-400}, {200, 788}},
        DragCase{"rightStopsAtMinimum", {0.5, 0.5}, 1000, 0, {400}, {788, 200}},
        // The splitter moves by available / extent of the pointer's movement.
        DragCase{"smallMoveScaled", {0.5, 0.5}, 1000, 0, {-100}, {494 - 98.8, 494 + 98.8}},
        DragCase{"manyStepsAddUp", {0.5, 0.5}, 1000, 0, {-25, -25, -25, -25}, {395.2, 592.8}},
        // Towards a pane already at its minimum: nothing changes.
        DragCase{"againstMinimum", {0.5, 0.5}, 1000, 0, {-400, -50}, {200, 788}},
        DragCase{"backAfterTheStop", {0.5, 0.5}, 1000, 0, {-400, 100}, {298.8, 689.2}},
        // Three panes: the pane at its minimum passes the movement on to the
        // one before it; the pane after grows by exactly that.
        DragCase{"walksPastAMinimum",
                 {0.4, 200.0 / 976.0, 1 - 0.4 - 200.0 / 976.0},
                 1000,
                 1,
                 {-100},
                 {390.4 - 97.6, 200, 976 - 390.4 - 200 + 97.6}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitLayoutDrag, WalkReturnsOnlyWhatWasApplied) {
    SplitLayout layout({0.5, 0.5});
    layout.layout(1000);
    const double m = 200.0 / 988.0;
    // Asking for 0.4 of the first pane's 0.5 gets only what lies above its minimum.
    EXPECT_NEAR(layout.updateSpacingBeforeSplitterIndex(-0.4, 0), -(0.5 - m), kEps);
    EXPECT_NEAR(layout.fractions()[0], m, kEps);
    // Growing takes everything.
    EXPECT_NEAR(layout.updateSpacingAfterSplitterIndex(0.1, 0), 0.1, kEps);
    EXPECT_NEAR(layout.fractions()[1], 0.6, kEps);
}

TEST(SplitLayoutDrag, ClampKeepsAFractionBetweenItsMinimumAndOne) {
    SplitLayout layout({0.5, 0.5});
    layout.layout(1000);
    layout.updateSpacingAfterSplitterIndex(0.9, 0);  // 1.4 before the clamp
    EXPECT_DOUBLE_EQ(layout.fractions()[1], 1.0);
    layout.updateSpacingBeforeSplitterIndex(-0.49, 0);
    EXPECT_DOUBLE_EQ(layout.fractions()[0], 200.0 / 988.0);
}

// Stored split fractions from a hand-edited or damaged file.
struct RepairCase {
    const char* name;
    QList<double> stored;
    QList<double> repaired;
};

class Repair : public ::testing::TestWithParam<RepairCase> {};

TEST_P(Repair, GivesTwoPositiveFractionsSummingToOne) {
    const RepairCase& c = GetParam();
    expectFractions(SplitLayout::repairWindowSplit(c.stored), c.repaired);
}

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, Repair,
    ::testing::Values(
        RepairCase{"sound", {0.3, 0.7}, {0.3, 0.7}}, RepairCase{"scaledUp", {0.2, 0.2}, {0.5, 0.5}},
        RepairCase{"scaledDown", {1.0, 3.0}, {0.25, 0.75}}, RepairCase{"empty", {}, {0.5, 0.5}},
        RepairCase{"one", {1.0}, {0.5, 0.5}}, RepairCase{"three", {0.2, 0.3, 0.5}, {0.5, 0.5}},
        RepairCase{"zero", {0.0, 1.0}, {0.5, 0.5}}, RepairCase{"negative", {-0.2, 1.2}, {0.5, 0.5}},
        RepairCase{"notANumber", {kNan, 0.5}, {0.5, 0.5}},
        RepairCase{"infinite", {kInf, 1.0}, {0.5, 0.5}},
        RepairCase{"sumOverflows", {1.7e308, 1.7e308}, {0.5, 0.5}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon
