/*
 * Checks the scroll bar figures of a terminal view while output arrives. A sync brings in the
 * model's counts, and a following view then moves to the new maximum, whereas a view scrolled up
 * holds on to its top line. Moving the value to the maximum turns following back on.
 */
#include "view_logic/terminal_scroll_position.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

// Figures of the model: lines scrolled off so far and lines in its store.
struct Step {
    qint64 scrolled;
    int stored;
    int setValue;  // -1: none
    int value;
    int maximum;
    qint64 topLine;
    bool following;
};

// One position lives through all steps, so a row's result depends on the rows before it. The sync
// comes first because setValue is clamped against the maximum of the same step: 500 becomes 120.
void run(const std::vector<Step>& steps, int rows = 24) {
    TerminalScrollPosition position;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(i);
        position.sync(s.scrolled, s.stored, rows, rows);
        if (s.setValue >= 0) {
            position.setValue(s.setValue);
        }
        EXPECT_EQ(position.value(), s.value);
        EXPECT_EQ(position.maximum(), s.maximum);
        EXPECT_EQ(position.topLine(), s.topLine);
        EXPECT_EQ(position.isFollowing(), s.following);
    }
}

TEST(TerminalScrollPosition, FollowsTheBottomUntilScrolledUp) {
    run({
        {0, 0, -1, 0, 0, 0, true},
        {100, 100, -1, 100, 100, 100, true},
        {250, 250, -1, 250, 250, 250, true},
    });
}

TEST(TerminalScrollPosition, ScrolledUpKeepsTheSameLineAsOutputArrives) {
    run({
        {100, 100, 40, 40, 100, 40, false},
        {150, 150, -1, 40, 150, 40, false},
        // The store is full: older lines drop out, the value falls, the line stays.
        {1200, 976, -1, 0, 976, 224, false},
        {1300, 976, -1, 0, 976, 324, false},
    });
}

TEST(TerminalScrollPosition, ReachingTheBottomFollowsAgain) {
    run({
        {100, 100, 10, 10, 100, 10, false},
        {100, 100, 100, 100, 100, 100, true},
        {120, 120, -1, 120, 120, 120, true},
        {120, 120, 500, 120, 120, 120, true},  // clamped
    });
}

// The maximum is stored lines plus model rows minus view rows, not below zero: 0 + 24 - 30 gives
// 0, and 10 + 24 - 30 gives 4.
TEST(TerminalScrollPosition, AViewTallerThanTheModelStillEndsAtTheBottom) {
    TerminalScrollPosition position;
    position.sync(0, 0, 24, 30);
    EXPECT_EQ(position.maximum(), 0);
    position.sync(10, 10, 24, 30);
    EXPECT_EQ(position.maximum(), 4);
    EXPECT_EQ(position.topLine(), 4);
}

}  // namespace
}  // namespace quillon
