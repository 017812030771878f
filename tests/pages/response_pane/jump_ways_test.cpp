// "Jump to newest" follows the output again for a click, Space, Enter (both
// keys) and its accessibility action alike.

#include "support/activation.h"
#include "terminal_view_fixture.h"

#include <QScrollBar>

namespace quillon {
namespace {

using JumpWays = test::TerminalViewFixture;

TEST_F(JumpWays, EveryWayFollowsTheNewestAgain) {
    QByteArray lines;
    for (int i = 0; i < 80; ++i) {
        lines += "row " + QByteArray::number(i) + "\r\n";
    }
    receive(lines);
    ASSERT_TRUE(waitFlushed());
    JumpToNewestButton* jump = view->jumpButton();
    for (test::Activation way : test::allActivations()) {
        SCOPED_TRACE(test::activationName(way));
        view->verticalScrollBar()->setValue(0);
        ASSERT_FALSE(view->isFollowing());
        ASSERT_TRUE(test::waitUntil([&] { return jump->isVisible(); }));
        test::activate(jump, way);
        EXPECT_TRUE(test::waitUntil([&] { return view->isFollowing(); }));
        EXPECT_TRUE(test::waitUntil([&] { return !jump->isVisible(); }));
    }
}

}  // namespace
}  // namespace quillon
