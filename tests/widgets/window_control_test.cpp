/*
 * Drives real windows through QtWindowControl and checks bounds, closing and the fitting of
 * windows to their screen, then checks the file dialogs' filters and placement. The window system
 * may answer a move or resize late, so signals and final positions are waited for. The fitting
 * arithmetic is tested first as a plain function on rectangles, then through a control with a
 * made-up screen, and last on the real one.
 */
#include "app/host_window.h"
#include "support/test_env.h"
#include "widgets/qt_file_dialogs.h"
#include "widgets/qt_window_control.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace quillon {
namespace {

using test::waitUntil;

TEST(HostWindow, InstallingTheContentKeepsTheWindowFrame) {
    HostWindow window;
    window.setGeometry(40, 50, 900, 640);
    // Read back rather than assumed, so the test compares two readings and does not depend on the
    // window system granting the exact geometry asked for.
    const QRect before = window.geometry();
    window.setContent(new QLabel("content"));
    EXPECT_EQ(window.geometry(), before);
    EXPECT_EQ(window.windowTitle(), "Quillon 2");
}

TEST(WindowControl, ReportsAndSetsTheBounds) {
    HostWindow window;
    QtWindowControl control(&window);
    window.show();
    QSignalSpy resized(&control, &WindowControl::resized);
    QSignalSpy moved(&control, &WindowControl::moved);

    control.setBounds(QRectF(30, 40, 800, 500));
    EXPECT_EQ(control.bounds().size(), QSizeF(800, 500));
    // Bounds mix two measures: the position is that of the frame, as pos() gives it, while the
    // size is that of the content without the frame.
    EXPECT_EQ(control.bounds().topLeft(), QPointF(window.pos()));
    EXPECT_TRUE(waitUntil([&] { return resized.count() > 0; }));
    EXPECT_TRUE(waitUntil([&] { return moved.count() > 0; }));

    control.setMinimumSize(QSizeF(400.5, 300));
    // The fractional width is rounded up, from 400.5 to 401; rounding down would allow a window
    // smaller than the minimum asked for.
    EXPECT_EQ(window.minimumSize(), QSize(401, 300));
}

TEST(WindowControl, InterceptsCloseUntilDestroyedAndThenTheLastWindowCloses) {
    HostWindow window;
    QtWindowControl control(&window);
    window.show();
    QSignalSpy requested(&control, &WindowControl::closeRequested);

    control.setPreventClose(true);
    // close() returns false when the close event was refused. The window then stays up and the
    // owner hears of the attempt through one closeRequested signal.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(requested.count(), 1);

    // The event loop ends when the window is destroyed; a guard ends it otherwise.
    QTimer guard;
    guard.setSingleShot(true);
    // The code 99 differs from the 0 of a normal quit, so a loop that did not end by itself fails
    // the check below instead of hanging the run.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    // Queued so that destroy() runs inside exec(). Called directly it would close the window
    // before the loop had started, and nothing would be left to end that loop.
    QTimer::singleShot(0, &control, [&] { control.destroy(); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(window.isVisible());
    // Still one: destroy() gets past the interception without asking the owner a second time,
    // although preventing close is still switched on.
    EXPECT_EQ(requested.count(), 1);
}

TEST(WindowControl, ClosesNormallyWithoutInterception) {
    HostWindow window;
    QtWindowControl control(&window);
    window.show();
    QSignalSpy requested(&control, &WindowControl::closeRequested);
    // With no setPreventClose() call the close goes through at once, and no request is signalled.
    EXPECT_TRUE(window.close());
    EXPECT_EQ(requested.count(), 0);
}

TEST(WindowFit, KeepsWhatTheScreenHoldsAndShrinksAndMovesTheRest) {
    struct Case {
        const char* label;
        QRect wanted;  // frame position, content size
        QRect available;
        // Space the window's decoration takes on each side. It comes off the room left for the
        // content.
        QMargins frame;
        QRect fitted;
    };
    // The size is limited first and the position follows from it. With the title bar, 400 - 1 - 1
    // leaves a width of 398 and 400 - 30 - 1 a height of 369. The window hanging off moves to 800
    // - 300 = 500 and 600 - 200 = 400. On the second screen the width shrinks to 400, which leaves
    // 1920 as the one possible x. An empty available area means no screen is known, and the wanted
    // rectangle comes back unchanged.
    const Case cases[] = {
        {"fits: unchanged", {10, 20, 300, 200}, {0, 0, 1920, 1080}, {}, {10, 20, 300, 200}},
        {"1280 x 720 on a 400 x 400 screen",
         {0, 0, 1280, 720},
         {0, 0, 400, 400},
         {},
         {0, 0, 400, 400}},
        {"the same with a title bar",
         {0, 0, 1280, 720},
         {0, 0, 400, 400},
         {1, 30, 1, 1},
         {0, 0, 398, 369}},
        {"hanging off the right and bottom",
         {700, 500, 300, 200},
         {0, 0, 800, 600},
         {},
         {500, 400, 300, 200}},
        {"left of and above the screen",
         {-500, -40, 300, 200},
         {0, 0, 800, 600},
         {},
         {0, 0, 300, 200}},
        {"a second screen to the right",
         {2500, 300, 1280, 720},
         {1920, 0, 400, 400},
         {},
         {1920, 0, 400, 400}},
        {"a panel at the top of the screen",
         {0, 0, 500, 500},
         {0, 32, 800, 568},
         {},
         {0, 32, 500, 500}},
        {"no screen known", {5, 5, 5000, 5000}, {}, {}, {5, 5, 5000, 5000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QtWindowControl::fitInto(c.wanted, c.available, c.frame), c.fitted) << c.label;
    }
}

TEST(WindowFit, AWindowOpenedOrRestoredLargerThanItsScreenFitsIt) {
    const QRect small(0, 0, 400, 400);
    QList<QRect> asked;
    // Takes the place of the screen lookup: it notes each rectangle it is asked about and always
    // answers with the small screen.
    const auto screen = [&](const QRect& frame) {
        asked.append(frame);
        return small;
    };
    HostWindow window;  // opens at 1280 x 720
    QtWindowControl control(&window, nullptr, screen);
    // The window has not been shown yet, so this size comes from the control's constructor.
    EXPECT_EQ(window.size(), QSize(400, 400));
    ASSERT_FALSE(asked.isEmpty());
    // The lookup must see the size before it is shrunk, here and for the restored bounds below.
    EXPECT_EQ(asked.front().size(), QSize(1280, 720));

    // Bounds stored on a larger screen, as the settings restore them.
    control.setBounds(QRectF(900, 600, 1280, 720));
    EXPECT_EQ(control.bounds(), QRectF(0, 0, 400, 400));
    EXPECT_EQ(asked.back(), QRect(900, 600, 1280, 720));
    // Bounds that already fit pass through untouched: 50 + 200 and 60 + 150 both stay below 400.
    control.setBounds(QRectF(50, 60, 200, 150));
    EXPECT_EQ(control.bounds(), QRectF(50, 60, 200, 150));
}

TEST(WindowFit, OnTheRealScreenTheDefaultSizeFitsIt) {
    HostWindow window;
    QtWindowControl control(&window);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(window.width(), area.width());
    EXPECT_LE(window.height(), area.height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Starts near the lower right corner and asks for twice the screen each way, so the window has
    // to be both shrunk and moved to pass.
    control.setBounds(
        QRectF(area.right() - 10, area.bottom() - 10, area.width() * 2, area.height() * 2));
    const auto describe = [&] {
        const QRect r = window.frameGeometry();
        return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    // Checks the whole frame, title bar included, and waits because the window system may apply
    // the geometry later. The description is evaluated only on failure, so it shows the final
    // position.
    EXPECT_TRUE(test::waitUntil([&] { return area.contains(window.frameGeometry()); }))
        << describe().toStdString();
}

TEST(FileDialogs, TurnExtensionsIntoNameFilters) {
    EXPECT_EQ(QtFileDialogs::nameFilter({"json"}), "*.json");
    EXPECT_EQ(QtFileDialogs::nameFilter({"json", "txt"}), "*.json *.txt");
    // An empty list gives an empty filter and no stray pattern.
    EXPECT_EQ(QtFileDialogs::nameFilter({}), "");
}

// On a 400 x 400 screen the Open and Save dialogs are no larger than the
// screen and lie wholly on it, over the window, their buttons in reach.
TEST(FileDialogs, FitASmallScreenWithTheirButtonsOnIt) {
    const QRect screen(0, 0, 400, 400);
    QWidget window;
    window.setGeometry(20, 30, 360, 340);
    for (const QFileDialog::AcceptMode mode : {QFileDialog::AcceptOpen, QFileDialog::AcceptSave}) {
        SCOPED_TRACE(mode == QFileDialog::AcceptOpen ? "Open" : "Save");
        QFileDialog dialog(&window, QStringLiteral("Open command files"), QDir::tempPath(),
                           QStringLiteral("*.json"));
        // A native dialog would offer no child widgets, and the button box is looked up among them
        // below.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(mode);
        // A dialog that was narrow to begin with would pass the checks below without any fitting,
        // so the test insists on a wide one.
        ASSERT_GT(dialog.sizeHint().width(), screen.width()) << "the case needs a wide dialog";
        // Done before show(), so the dialog opens at its fitted size and place.
        QtFileDialogs::fitToScreen(&dialog, screen, &window);
        dialog.show();
        ASSERT_TRUE(waitUntil([&] { return dialog.isVisible(); }));
        EXPECT_TRUE(screen.contains(dialog.geometry()))
            << dialog.x() << "," << dialog.y() << " " << dialog.width() << "x" << dialog.height();
        auto* box = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        ASSERT_FALSE(box->buttons().isEmpty());
        for (QAbstractButton* button : box->buttons()) {
            // A hidden button cannot be clicked, so its position does not matter.
            if (!button->isVisible()) {
                continue;
            }
            // A button's own position is relative to its parent; it is mapped to global
            // coordinates to be comparable with the screen.
            const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(screen.contains(at)) << button->text().toStdString();
        }
        dialog.hide();
    }
}

}  // namespace
}  // namespace quillon
