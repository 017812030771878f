#include "app/host_window.h"
#include "widgets/qt_file_dialogs.h"
#include "widgets/qt_window_control.h"
#include "support/test_env.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace quillon {
namespace {

using test::waitUntil;

TEST(HostWindow, InstallingTheContentKeepsTheWindowFrame) {
    HostWindow window;
    window.setGeometry(40, 50, 900, 640);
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
    EXPECT_EQ(control.bounds().topLeft(), QPointF(window.pos()));
    EXPECT_TRUE(waitUntil([&] { return resized.count() > 0; }));
    EXPECT_TRUE(waitUntil([&] { return moved.count() > 0; }));

    control.setMinimumSize(QSizeF(400.5, 300));
    EXPECT_EQ(window.minimumSize(), QSize(401, 300));
}

TEST(WindowControl, InterceptsCloseUntilDestroyedAndThenTheLastWindowCloses) {
    HostWindow window;
    QtWindowControl control(&window);
    window.show();
    QSignalSpy requested(&control, &WindowControl::closeRequested);

    control.setPreventClose(true);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(requested.count(), 1);

    // The event loop ends when the window is destroyed; a guard ends it otherwise.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    QTimer::singleShot(0, &control, [&] { control.destroy(); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(requested.count(), 1);
}

TEST(WindowControl, ClosesNormallyWithoutInterception) {
    HostWindow window;
    QtWindowControl control(&window);
    window.show();
    QSignalSpy requested(&control, &WindowControl::closeRequested);
    EXPECT_TRUE(window.close());
    EXPECT_EQ(requested.count(), 0);
}

TEST(FileDialogs, TurnExtensionsIntoNameFilters) {
    EXPECT_EQ(QtFileDialogs::nameFilter({"json"}), "*.json");
    EXPECT_EQ(QtFileDialogs::nameFilter({"json", "txt"}), "*.json *.txt");
    EXPECT_EQ(QtFileDialogs::nameFilter({}), "");
}

}  // namespace
}  // namespace quillon
