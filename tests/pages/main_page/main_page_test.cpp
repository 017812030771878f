/*
 * Checks the main page as one laid-out whole: its bands in pixels, the split axis, the swap to the
 * terminal, the stored split and two page-wide keys. Tests drive it through simulated mouse and
 * key events or through the notifiers in the fixture's registry, then read the result from the
 * widgets or from program_settings.json on disk. No page is shared between tests, so a drag or a
 * setting in one cannot affect the next. PageFixture::show() has to run before anything is
 * measured or dragged, because it waits for the settings to load and the bands to fill the page.
 */
#include "page_fixture.h"
#include "widgets/default_splitter.h"
#include "pages/icon_bar/icon_bar.h"
#include "widgets/split_widget.h"
#include "provider/comm_settings_notifier.h"
#include "provider/command_file_notifier.h"
#include "provider/view_settings_notifier.h"

#include <QLayout>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quillon {
namespace {

using test::PageFixture;
using test::waitUntil;

// Plays a whole drag of the first handle, from press to release, moved by `by` from its centre.
// The halfway move makes the handle travel in two steps: for (-100, 0) it is asked for -50, then
// -100.
void dragSplitter(SplitWidget* split, QPoint by) {
    // Positions are taken in the split's coordinates: the handle itself
    // moves with the drag.
    DefaultSplitter* handle = split->splitter(0);
    // Maps at the moment of each event, since mouse positions are local to the handle. If it has
    // already followed 50 to the left, a goal 100 left of the start is only 50 left of its centre;
    // a point mapped at the press would overshoot.
    const auto at = [&](QPoint p) { return handle->mapFrom(split, p); };
    const QPoint start = handle->geometry().center();
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at(start));
    QTest::mouseMove(handle, at(start + by / 2));
    QTest::mouseMove(handle, at(start + by));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at(start + by));
}

// Runs at 400 by 400, the window's minimum size, where the heights must add up with nothing spare:
// 65 + 303 + 32 = 400.
TEST(MainPageBands, StackIconBarSplitAreaAndStatusBarAtTheirHeights) {
    PageFixture f;
    MainPage& page = f.show(QSize(400, 400));
    EXPECT_EQ(f.platform.window->minimumSize, QSizeF(400, 400));
    ASSERT_EQ(page.size(), QSize(400, 400));
    EXPECT_EQ(page.iconBar()->geometry(), QRect(0, 0, 400, 65));
    EXPECT_EQ(page.splitWidget()->geometry(), QRect(0, 65, 400, 303));
    EXPECT_EQ(page.statusBar()->geometry(), QRect(0, 368, 400, 32));
    // A square window splits vertically; 291 available, minimums 145.5 each.
    EXPECT_EQ(page.splitWidget()->axis(), Qt::Vertical);
    // The split is 303 high and the handle takes 12, which leaves 291. The two minimums use all of
    // it (2 x 145.5), so neither pane has room to give at this size.
    EXPECT_DOUBLE_EQ(page.splitWidget()->splitLayout().minSizeForIndex(0), 145.5);

    // Each pane is inset 8 and starts with its 30-high strip.
    QWidget* tabBar = page.commandPane()->findChild<QWidget*>("commandTabBar");
    ASSERT_NE(tabBar, nullptr);
    EXPECT_EQ(tabBar->mapTo(page.commandPane(), QPoint(0, 0)), QPoint(8, 8));
    EXPECT_EQ(tabBar->height(), 30);
    EXPECT_EQ(tabBar->width(), 400 - 16);
    QWidget* filter = page.responsePane()->findChild<QWidget*>("responseFilter");
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->mapTo(page.responsePane(), QPoint(0, 0)), QPoint(8 + 4, 8));
    // The filter shares its strip with the "Tags" toggle at the end.
    QWidget* tags = page.responsePane()->findChild<QWidget*>("tagsToggle");
    ASSERT_NE(tags, nullptr);
    // The toggle's right edge mirrors the filter's left one: 8 of pane inset and 4 more, so 388 of
    // 400.
    EXPECT_EQ(tags->mapTo(page.responsePane(), QPoint(0, 0)).x() + tags->width(), 400 - 8 - 4);
    // Between 12 and 388 lie 376, shared by the filter, a gap of 4 and the toggle.
    EXPECT_EQ(filter->width() + 4 + tags->width(), 400 - 16 - 8);
    QWidget* responses = page.responsePane()->findChild<QWidget*>("responseWindow");
    EXPECT_EQ(responses->mapTo(page.responsePane(), QPoint(0, 0)), QPoint(8, 8 + 30));
}

struct AxisCase {
    MainWindowOrientation orientation;
    QSize size;
    Qt::Orientation axis;
};

TEST(MainPageOrientation, AutoFollowsTheWindowShapeOnEveryResize) {
    PageFixture f;
    MainPage& page = f.show(QSize(800, 600));
    auto* view = f.registry->read(viewSettingProvider);
    // The first two rows pin the tie: 800 by 800 is still vertical, and one more pixel of width
    // turns it horizontal. The last two pair a fixed orientation with a window of the opposite
    // shape, so a split that still followed the shape would fail.
    const AxisCase cases[] = {
        {MainWindowOrientation::autoOrientation, {800, 800}, Qt::Vertical},
        {MainWindowOrientation::autoOrientation, {801, 800}, Qt::Horizontal},
        {MainWindowOrientation::autoOrientation, {600, 900}, Qt::Vertical},
        {MainWindowOrientation::autoOrientation, {1920, 1080}, Qt::Horizontal},
        {MainWindowOrientation::horizontal, {600, 900}, Qt::Horizontal},
        {MainWindowOrientation::vertical, {1920, 1080}, Qt::Vertical},
    };
    for (const AxisCase& c : cases) {
        // The orientation is set before the resize because resize() waits for the new layout, so
        // the axis is read once both have taken effect.
        view->orientation(c.orientation);
        f.resize(c.size);
        EXPECT_EQ(page.splitWidget()->axis(), c.axis)
            << mainWindowOrientationName(c.orientation).toStdString() << " " << c.size.width()
            << "x" << c.size.height();
    }
}

TEST(MainPageOrientation, ControlOneInAutoOnALandscapeWindowGoesVerticalThenHorizontal) {
    PageFixture f;
    MainPage& page = f.show(QSize(1000, 700));
    auto* view = f.registry->read(viewSettingProvider);
    ASSERT_EQ(view->settings().orientation, MainWindowOrientation::autoOrientation);
    ASSERT_EQ(page.splitWidget()->axis(), Qt::Horizontal);
    dragSplitter(page.splitWidget(), QPoint(-100, 0));
    // Taken after an uneven drag: with even panes, a split that fell back to halves on changing
    // axis could pass unnoticed.
    const QList<double> fractions = page.splitWidget()->fractions();

    // From wherever the focus is in the window.
    QWidget* target = page.iconBar()->connectButton();
    target->setFocus();
    QTest::keyClick(target, Qt::Key_1, Qt::ControlModifier);
    // From auto, the key turns away from the axis on show, here horizontal, and stores a fixed
    // orientation. The second press therefore gives horizontal, not auto again.
    EXPECT_EQ(view->settings().orientation, MainWindowOrientation::vertical);
    EXPECT_EQ(page.splitWidget()->axis(), Qt::Vertical);
    EXPECT_EQ(page.splitWidget()->fractions(), fractions);

    QTest::keyClick(target, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(view->settings().orientation, MainWindowOrientation::horizontal);
    EXPECT_EQ(page.splitWidget()->axis(), Qt::Horizontal);
    EXPECT_EQ(page.splitWidget()->fractions(), fractions);
}

TEST(MainPageTerminal, SwitchingEmulationSwapsTheResponseSideAndKeepsTheSplit) {
    PageFixture f;
    MainPage& page = f.show(QSize(1000, 700));
    dragSplitter(page.splitWidget(), QPoint(150, 0));
    const QList<double> fractions = page.splitWidget()->fractions();
    // The pane itself must stay in place while its content changes, so its rectangle is compared
    // along with the fractions.
    const QRect paneGeometry = page.responsePane()->geometry();
    ASSERT_FALSE(page.showsTerminal());
    QWidget* responseWindow = page.responsePane()->findChild<QWidget*>("responseWindow");
    EXPECT_TRUE(responseWindow->isVisible());

    auto* comm = f.registry->read(commSettingProvider);
    comm->terminalEmulation(true);
    EXPECT_TRUE(page.showsTerminal());
    QWidget* terminal = page.responsePane()->findChild<QWidget*>("terminalWindow");
    EXPECT_TRUE(terminal->isVisible());
    // This pointer was taken before the switch and is used again after switching back, so the
    // response window has to be hidden, not destroyed.
    EXPECT_FALSE(responseWindow->isVisible());
    EXPECT_FALSE(page.responsePane()->findChild<QWidget*>("responseFilter")->isVisible());
    // An empty 30-high strip above the terminal.
    EXPECT_EQ(terminal->mapTo(page.responsePane(), QPoint(0, 0)), QPoint(8, 8 + 30));
    EXPECT_EQ(page.splitWidget()->fractions(), fractions);
    EXPECT_EQ(page.responsePane()->geometry(), paneGeometry);

    comm->terminalEmulation(false);
    EXPECT_FALSE(page.showsTerminal());
    EXPECT_TRUE(responseWindow->isVisible());
    EXPECT_EQ(page.splitWidget()->fractions(), fractions);
}

TEST(MainPageSplit, TheEndOfEveryDragWritesTheFractionsToTheProgramSettings) {
    PageFixture f;
    MainPage& page = f.show(QSize(1000, 700));
    dragSplitter(page.splitWidget(), QPoint(-400, 0));
    // Read straight from disk with no wait, so the write must be finished when the drag returns.
    const QList<double> stored = f.storedWindowSplit();
    ASSERT_EQ(stored.size(), 2);
    // The 1000 wide window less the handle's 12 leaves 988. From an even split the first pane
    // would shrink to 494 - 400 = 94, but it stops at 200 and the other gets 788.
    EXPECT_NEAR(stored[0], 200.0 / 988.0, 1e-9);
    EXPECT_NEAR(stored[1], 788.0 / 988.0, 1e-9);

    // A drag that does not move still writes.
    ASSERT_TRUE(QFile::remove(f.programSettingsPath()));
    // With the file removed first, the two values can only come from a new write. The fractions
    // must still be those of the earlier drag.
    dragSplitter(page.splitWidget(), QPoint(0, 0));
    EXPECT_EQ(f.storedWindowSplit().size(), 2);
    EXPECT_NEAR(f.storedWindowSplit()[0], 200.0 / 988.0, 1e-9);
    // Writing does not publish new settings, so the split keeps its key.
    const quint64 key = page.splitKey();
    dragSplitter(page.splitWidget(), QPoint(100, 0));
    EXPECT_EQ(page.splitKey(), key);
}

TEST(MainPageSplit, NewlyPublishedProgramSettingsRestartTheSplitFromTheirFractions) {
    PageFixture f;
    MainPage& page = f.show(QSize(1000, 700));
    dragSplitter(page.splitWidget(), QPoint(-100, 0));
    // Read after show(), since loading the settings renews the key too and would hide what
    // setValue() does.
    const quint64 key = page.splitKey();
    auto* settings = f.registry->read(programSettingsProvider);
    // Starts from a copy of the current settings, so that only the split differs in what is
    // published.
    auto next = std::make_shared<ProgramSettings>(settings->state());
    next->windowSplit = {0.3, 0.7};
    settings->setValue(next);
    EXPECT_NE(page.splitKey(), key);
    EXPECT_EQ(page.splitWidget()->fractions(), (QList<double>{0.3, 0.7}));
}

struct StoredSplitCase {
    QByteArray windowSplit;
    QList<double> fractions;
};

TEST(MainPageSplit, AStoredSplitIsRepairedBeforeUse) {
    // Positive pairs are scaled to a sum of 1: 1.0 and 3.0 become 1/4 and 3/4. A zero or negative
    // share gives halves even when the sum is already 1, and so does any count other than two.
    const StoredSplitCase cases[] = {
        {"[0.3, 0.7]", {0.3, 0.7}}, {"[1.0, 3.0]", {0.25, 0.75}}, {"[0.9, 0.9]", {0.5, 0.5}},
        {"[0.0, 1.0]", {0.5, 0.5}}, {"[-0.5, 1.5]", {0.5, 0.5}},  {"[0.2, 0.3, 0.5]", {0.5, 0.5}},
        {"[]", {0.5, 0.5}},
    };
    for (const StoredSplitCase& c : cases) {
        // A new fixture for each row, because the file has to be in place before the page loads
        // its settings.
        PageFixture f;
        f.writeFile("program_settings.json", "{\"windowSplit\":" + c.windowSplit + "}");
        MainPage& page = f.show(QSize(1000, 700));
        const QList<double> fractions = page.splitWidget()->fractions();
        ASSERT_EQ(fractions.size(), 2) << c.windowSplit.constData();
        EXPECT_NEAR(fractions[0], c.fractions[0], 1e-9) << c.windowSplit.constData();
        EXPECT_NEAR(fractions[1], c.fractions[1], 1e-9) << c.windowSplit.constData();
    }
}

TEST(MainPageKeys, ControlSSavesTheSelectedCommandFileWhereverTheFocusIs) {
    PageFixture f;
    MainPage& page = f.show(QSize(1000, 700));
    auto* commands = f.registry->read(commandProvider);
    ASSERT_NE(commands->selectedFile(), nullptr);  // "New file", added at start
    const QString path = commands->selectedFile()->path;
    // Shows that the file exists only in memory so far, so finding it on disk later proves the key
    // saved it.
    ASSERT_FALSE(QFile::exists(path));

    QWidget* target = page.iconBar()->connectButton();
    target->setFocus();
    QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QFile::exists(path));
}

TEST(MainPageKeys, TheCommandEditorTakesTheFocusWhenThePageIsShown) {
    PageFixture f;
    // Only built at first, so that a file can be added before the window appears; show() then
    // reuses this page.
    MainPage& page = f.build();
    // The editor takes input only while a file is selected.
    f.registry->read(commandProvider)->addFile(QStringLiteral("New file"));
    QWidget* editor = page.commandPane()->findChild<QWidget*>("commandEditor");
    f.show();
    EXPECT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
}

}  // namespace
}  // namespace quillon
