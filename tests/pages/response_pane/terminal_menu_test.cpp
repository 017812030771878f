/*
 * Drives the terminal view's copy and select-all actions and its jump button with triggered
 * actions and mouse clicks. Both tests first feed 80 numbered lines, more than the screen holds,
 * so that part of the output lies in the scroll-back, and wait until the scroll bar has caught up
 * with the model. One then compares selected text and clipboard with the lines sent; the other
 * scrolls to the top, lets output arrive and clicks its way back.
 */
#include "terminal_view_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTest>

namespace quillon {
namespace {

using test::waitUntil;
using TerminalMenuTest = test::TerminalViewFixture;

// The context menu's two entries, as in the other traffic views.
TEST_F(TerminalMenuTest, SelectAllTakesTheScrollBackAndTheScreenAndCopyCopiesIt) {
    QByteArray lines;
    QStringList expected;
    for (int i = 0; i < 80; ++i) {
        lines += "row " + QByteArray::number(i) + "\r\n";
        expected << QStringLiteral("row %1").arg(i);
    }
    receive(lines + "last");
    expected << QStringLiteral("last");
    ASSERT_TRUE(waitFlushed());
    ASSERT_GT(model().scrollbackCount(), 0);
    // Rows under the cursor add one newline each to the selected text. With 24 rows and the cursor
    // on row 23 the count is 24 - 1 - 23 = 0.
    const int blankRows = model().rows() - 1 - int(model().cursor().row);
    QAction* copy = view->copyAction();
    QAction* selectAll = view->selectAllAction();
    ASSERT_TRUE(view->actions().contains(copy));
    ASSERT_TRUE(view->actions().contains(selectAll));
    EXPECT_EQ(selectAll->text(), QStringLiteral("Select All"));
    EXPECT_FALSE(copy->isEnabled());

    selectAll->trigger();
    ASSERT_TRUE(copy->isEnabled());
    // The screen's empty rows below the cursor count as empty lines.
    const QString text = expected.join(QLatin1Char('\n')) + QString(blankRows, QLatin1Char('\n'));
    EXPECT_EQ(view->selectedText(), text);
    QApplication::clipboard()->clear();
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), text);

    // A click ends the selection.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(0, 0));
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(view->selectedText().isEmpty());
}

// The same way back to the newest output as in the other traffic views.
TEST_F(TerminalMenuTest, JumpToNewestShowsWhileScrolledUpAndFollowsAgain) {
    QByteArray lines;
    for (int i = 0; i < 80; ++i) {
        lines += "row " + QByteArray::number(i) + "\r\n";
    }
    receive(lines);
    ASSERT_TRUE(waitFlushed());
    JumpToNewestButton* jump = view->jumpButton();
    EXPECT_FALSE(jump->isVisible());
    view->verticalScrollBar()->setValue(0);
    ASSERT_FALSE(view->isFollowing());
    ASSERT_TRUE(jump->isVisible());
    EXPECT_EQ(jump->toolTip(), QStringLiteral("Jump to newest"));
    // QRect::right() is the last pixel inside the button, hence the extra 1: in a view 640 wide, a
    // right edge at 619 leaves a gap of 20.
    EXPECT_EQ(view->width() - jump->geometry().right() - 1, 20);
    EXPECT_EQ(view->height() - jump->geometry().bottom() - 1, 20);

    receive("newest\r\n");
    ASSERT_TRUE(waitUntil(
        [&] { return view->verticalScrollBar()->maximum() == model().scrollbackCount(); }));
    EXPECT_FALSE(view->isFollowing());
    QTest::mouseClick(jump, Qt::LeftButton);
    EXPECT_TRUE(view->isFollowing());
    EXPECT_FALSE(jump->isVisible());
    // The line break after the text leaves the cursor on an empty last row, so the text stands one
    // row above it.
    EXPECT_TRUE(waitShown(view->visibleRows() - 2, "newest"));
}

}  // namespace
}  // namespace quillon
