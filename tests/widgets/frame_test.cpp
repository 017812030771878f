/*
 * Runs the application frame in a real window on a test platform and follows it from its first
 * frame through later theme changes. The work after a frame happens in the event loop, so tests
 * wait on its counter or signal before they look at the logger or log file. A theme change builds
 * the frame again, and the tests check that this renews the colours but not the logger or the
 * first-frame signal.
 */
#include "app/quillon_app.h"
#include "core/logging_notifier.h"
#include "core/theme_mode.h"
#include "support/ui_fixture.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace quillon {
namespace {

using test::UiFixture;
using test::waitUntil;

// No slash is added after appDir(), so the path relies on appDir() ending in one.
QString todaysLog(const test::TestPlatform& p) {
    return p.documents->appDir() + "logs/" + logFileNameFor(QDate::currentDate());
}

TEST(Frame, AfterTheFirstFrameTheDaysLogFileExists) {
    UiFixture f;
    const QString log = todaysLog(f.platform);
    // Must hold before the frame is built, or finding the file later would prove nothing.
    ASSERT_FALSE(QFile::exists(log));
    OrvantaApp& frame = f.buildFrame();
    int firstFrames = 0;
    // Connected between building and showing, so that the first signal cannot be missed.
    QObject::connect(&frame, &OrvantaApp::firstFrameDone, [&] { ++firstFrames; });
    f.showFrame();
    ASSERT_TRUE(waitUntil([&] { return frame.afterFrameCount() == 1; }));
    EXPECT_TRUE(QFile::exists(log));
    EXPECT_EQ(firstFrames, 1);
    EXPECT_EQ(f.registry->read(loggingProvider)->loggingDirectory(),
              f.platform.documents->appDir() + "logs/");
}

TEST(Frame, ARebuildOnThemeChangeKeepsTheLoggerAndReappliesTheTheme) {
    UiFixture f;
    OrvantaApp& frame = f.showFrame();
    ASSERT_TRUE(waitUntil([&] { return frame.afterFrameCount() == 1; }));
    // Read after the first frame's work, when the start-up has settled its logger; the comparison
    // below then shows that the rebuild kept it.
    const auto logger = f.registry->read(loggingProvider)->value();
    int firstFrames = 0;
    QObject::connect(&frame, &OrvantaApp::firstFrameDone, [&] { ++firstFrames; });
    EXPECT_FALSE(frame.isDark());

    f.registry->read(themeProvider)->setValue(ThemeMode::dark);
    ASSERT_TRUE(waitUntil([&] { return frame.afterFrameCount() == 2; }));
    EXPECT_EQ(frame.buildCount(), 2);
    EXPECT_TRUE(frame.isDark());
    EXPECT_EQ(frame.palette().color(QPalette::Window), darkTheme().background);
    // Compares addresses: the home page must refer to the shared dark theme itself, not to an
    // equal copy.
    EXPECT_EQ(&themeOf(frame.home()), &darkTheme());
    EXPECT_EQ(f.registry->read(loggingProvider)->value(), logger);
    EXPECT_EQ(firstFrames, 0);
    EXPECT_TRUE(QFile::exists(todaysLog(f.platform)));
}

TEST(Frame, InputsOfTheHomePageTakeTheNewThemeWithTheirUnderline) {
    UiFixture f;
    OrvantaApp& frame = f.buildFrame();
    auto* edit = new QLineEdit(QStringLiteral("COM3"), frame.home());
    edit->setGeometry(10, 10, 200, edit->sizeHint().height());
    f.showFrame();
    // Dark comes twice to show that a switch also works on the way back. The picture is taken
    // without waiting, so the input must have its new colours by the time it paints.
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light, ThemeMode::dark}) {
        f.registry->read(themeProvider)->setValue(mode);
        const Theme& theme = mode == ThemeMode::dark ? darkTheme() : lightTheme();
        const QImage image = edit->grab().toImage();
        // Sampled near the right edge, clear of the short text at the left; the next check reads
        // the bottom row, where the underline lies.
        EXPECT_EQ(image.pixelColor(image.width() - 4, 5), theme.card);
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - 1), QColor(Qt::black));
    }
    // 8 px above and below the text, plus the underline.
    EXPECT_EQ(edit->sizeHint().height(), edit->fontMetrics().height() + 2 + 16 + 1);
}

TEST(Frame, FollowsTheSystemAppearanceWhileTheModeIsSystem) {
    UiFixture f;
    OrvantaApp& frame = f.showFrame();
    f.platform.systemDark = true;
    // Changing the platform's flag notifies nobody, so the event that the desktop would cause is
    // sent by hand, after the flag is set.
    QEvent event(QEvent::ApplicationPaletteChange);
    QApplication::sendEvent(&frame, &event);
    ASSERT_TRUE(waitUntil([&] { return frame.isDark(); }));
    EXPECT_EQ(frame.palette().color(QPalette::Base), darkTheme().card);
}

TEST(Frame, AnUncreatableLogFileLeavesTheConsoleLoggerAndStartUpGoesOn) {
    UiFixture f;
    // A plain file where the application folder should be.
    QFile blocker(f.platform.documents->path() + "/quillon2");
    // Opening for writing creates the file, and no folder can then be made at that path or below
    // it.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Taken before the frame exists, so equality at the end means that no file logger replaced it.
    const auto consoleLogger = f.registry->read(loggingProvider)->value();

    OrvantaApp& frame = f.buildFrame();
    bool firstFrame = false;
    QObject::connect(&frame, &OrvantaApp::firstFrameDone, [&] { firstFrame = true; });
    f.showFrame();
    ASSERT_TRUE(waitUntil([&] { return firstFrame; }));
    EXPECT_EQ(f.registry->read(loggingProvider)->value(), consoleLogger);
}

TEST(Frame, TheRootViewIsTitledAndHoldsTheLogFolder) {
    UiFixture f;
    const QString folder = f.platform.documents->appDir() + "logs/";
    QuillonApp app(*f.registry, folder);
    EXPECT_EQ(app.frame()->title(), "Quillon 2");
    EXPECT_EQ(app.frame()->logFolder(), folder);
    EXPECT_EQ(app.frame()->locale(), QLocale(QLocale::English, QLocale::UnitedStates));
    app.show();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(todaysLog(f.platform)); }));
}

}  // namespace
}  // namespace quillon
