/*
 * Checks the layout, dragging, keyboard use and kept state of a two-pane split. SplitRig shows a
 * split at a known size, plays mouse drags on its splitter and stores the fractions passed to the
 * report callback. The expected pixels follow from one sum: the 12 pixel splitter is taken off the
 * length first and the panes share the rest, each with at least 200 pixels in the cases that reach
 * that limit.
 */
#include "widgets/split_widget.h"
#include "widgets/default_splitter.h"
#include "support/test_env.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quillon {
namespace {

using test::waitUntil;

// A split of two empty panes in a window of its own, recording every report.
struct SplitRig {
    explicit SplitRig(Qt::Orientation axis, QList<double> fractions = {0.5, 0.5},
                      QSize size = QSize(1000, 500)) {
        first = new QWidget;
        second = new QWidget;
        // The callback holds `this`, so a rig must stay where it was made.
        split =
            std::make_unique<SplitWidget>(axis, QList<QWidget*>{first, second}, fractions,
                                          [this](const QList<double>& f) { reports.append(f); });
        split->resize(size);
        split->show();
        // The tests compare exact pixels, so the window must first have the size asked for.
        waitUntil([&] { return split->isVisible() && split->size() == size; });
    }

    // Presses the splitter's centre, moves by `by` in steps, releases.
    void drag(QPoint by, int steps = 4) {
        // Positions are taken in the split's coordinates: the handle itself
        // moves with the drag.
        DefaultSplitter* handle = split->splitter(0);
        const auto at = [&](QPoint p) { return handle->mapFrom(split.get(), p); };
        const QPoint start = handle->geometry().center();
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at(start));
        for (int i = 1; i <= steps; ++i) {
            // With `by` at -400 and 4 steps, the moves go to -100, -200, -300 and -400 from the
            // start.
            QTest::mouseMove(handle, at(start + by * i / steps));
        }
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at(start + by));
    }

    QWidget* first;
    QWidget* second;
    std::unique_ptr<SplitWidget> split;
    QList<QList<double>> reports;
};

TEST(SplitWidgetLayout, PlacesPanesAndTheTwelvePixelSplitterAlongTheAxis) {
    SplitRig h(Qt::Horizontal, {0.9, 0.1});
    // Of 1000 pixels 988 are left for the panes. A tenth would be 98.8, under the minimum, so the
    // second pane gets 200 and the first 788.
    EXPECT_EQ(h.first->geometry(), QRect(0, 0, 788, 500));
    EXPECT_EQ(h.split->splitter(0)->geometry(), QRect(788, 0, 12, 500));
    EXPECT_EQ(h.second->geometry(), QRect(800, 0, 200, 500));
    EXPECT_EQ(h.split->splitter(0)->cursor().shape(), Qt::SplitHCursor);
    EXPECT_TRUE(h.reports.isEmpty()) << "a layout pass reports nothing";

    SplitRig v(Qt::Vertical, {0.5, 0.5}, QSize(600, 303));
    // 303 less 12 leaves 291; half is 145.5, placed as 146. The second pane takes the remaining
    // 145.
    EXPECT_EQ(v.first->geometry(), QRect(0, 0, 600, 146));
    EXPECT_EQ(v.split->splitter(0)->geometry(), QRect(0, 146, 600, 12));
    // bottom() is the last row inside the rectangle, so 302 means that the pane ends flush with
    // the 303 pixel split.
    EXPECT_EQ(v.second->geometry().bottom(), 302);
    EXPECT_EQ(v.split->splitter(0)->cursor().shape(), Qt::SplitVCursor);
}

TEST(SplitWidgetDrag, StopsAtTheMinimumAndReportsAtTheEnd) {
    SplitRig rig(Qt::Horizontal);
    rig.drag(QPoint(-400, 0));
    // The first pane starts at 494; 400 less would be 94, so it is held at 200.
    EXPECT_EQ(rig.first->width(), 200);
    EXPECT_EQ(rig.second->width(), 788);
    ASSERT_EQ(rig.reports.size(), 1) << "one report per drag, at its end";
    // At the limit the report gives the fractions actually laid out, over 988 and not 1000.
    EXPECT_NEAR(rig.reports[0][0], 200.0 / 988.0, 1e-9);
    EXPECT_NEAR(rig.reports[0][1], 788.0 / 988.0, 1e-9);
}

TEST(SplitWidgetDrag, MovementAcrossTheAxisMovesNothingButStillReports) {
    SplitRig rig(Qt::Horizontal);
    rig.drag(QPoint(0, 150));
    // Half of 988: the pane has not moved.
    EXPECT_EQ(rig.first->width(), 494);
    ASSERT_EQ(rig.reports.size(), 1);
    EXPECT_EQ(rig.reports[0], (QList<double>{0.5, 0.5}));

    // A press and release without any movement is a drag too.
    rig.drag(QPoint(0, 0), 1);
    EXPECT_EQ(rig.reports.size(), 2);
}

TEST(SplitWidgetDrag, ArrowKeysOnTheFocusedSplitterMoveItAlongItsAxisOnly) {
    SplitRig rig(Qt::Vertical, {0.5, 0.5}, QSize(500, 1000));
    DefaultSplitter* handle = rig.split->splitter(0);
    handle->setFocus();
    QTest::keyClick(handle, Qt::Key_Left);  // across the axis: ignored
    EXPECT_TRUE(rig.reports.isEmpty());
    QTest::keyClick(handle, Qt::Key_Up);
    ASSERT_EQ(rig.reports.size(), 1);
    // A step is measured against the whole length of 1000, splitter included.
    EXPECT_NEAR(rig.reports[0][0], 0.5 - DefaultSplitter::kKeyStep / 1000.0, 1e-9);
    EXPECT_LT(rig.first->height(), 494);
}

TEST(SplitWidgetState, KeepsItsFractionsAcrossAxisChangesUntilTheKeyChanges) {
    // Square, so both axes have room for the dragged fractions.
    SplitRig rig(Qt::Horizontal, {0.5, 0.5}, QSize(1000, 1000));
    rig.split->setIdentityKey(7, {0.5, 0.5});
    rig.drag(QPoint(-100, 0));
    const QList<double> dragged = rig.split->fractions();
    // 100 pixels to the left over a length of 1000 takes 0.1 from 0.5. At 0.4 both panes are well
    // above the minimum, so no limit alters the value.
    ASSERT_NEAR(dragged[0], 0.4, 1e-9);

    rig.split->setAxis(Qt::Vertical);
    EXPECT_EQ(rig.split->fractions(), dragged);
    // Stacked panes have the full width; the kept fractions now divide the height.
    EXPECT_EQ(rig.first->width(), 1000);
    EXPECT_EQ(rig.split->splitter(0)->cursor().shape(), Qt::SplitVCursor);

    rig.split->setIdentityKey(7, {0.3, 0.7});  // same key: kept
    EXPECT_EQ(rig.split->fractions(), dragged);
    rig.split->setIdentityKey(8, {0.3, 0.7});  // new key: starts again
    EXPECT_EQ(rig.split->fractions(), (QList<double>{0.3, 0.7}));
}

}  // namespace
}  // namespace quillon
