#include "app/host_window.h"
#include "core/file_io.h"
#include "provider/command_file_notifier.h"
#include "provider/program_settings_notifier.h"
#include "support/test_env.h"
#include "widgets/qt_window_control.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace quillon {
namespace {

using test::waitUntil;

QByteArray readAll(const QString& path) {
    const auto content = readWholeFile(path);
    return content ? *content : QByteArray();
}

// The real window and its control with the program settings holder, as the
// program wires them after the first frame.
TEST(ClosingTheWindow, WritesSettingsAndEveryFileThenTheWindowGoes) {
    test::TempDocumentsFolder documents;
    HostWindow window;
    window.setGeometry(60, 40, 700, 500);  // inside the offscreen screen's 800 x 600
    window.show();

    Platform platform;
    platform.documents = std::shared_ptr<DocumentsFolder>(&documents, [](DocumentsFolder*) {});
    platform.window = std::make_shared<QtWindowControl>(&window);
    platform.dialogs = std::make_shared<test::FakeFileDialogs>();
    Registry registry(platform);

    auto* settings = registry.read(programSettingsProvider);
    ASSERT_TRUE(waitUntil([&] { return settings->isLoaded(); }));
    ASSERT_EQ(registry.read(commandProvider)->files().size(), 1u);  // "New file"

    // A close request is intercepted: everything is written, then the window goes.
    window.close();
    ASSERT_TRUE(waitUntil([&] { return !window.isVisible(); }));

    const QString appDir = documents.appDir();
    EXPECT_EQ(readAll(appDir + "commands/New file.json"),
              R"({"cmdLines":null,"scrollPosition":0.0})");
    const QByteArray stored = readAll(appDir + "program_settings.json");
    EXPECT_TRUE(stored.contains(R"("openedFiles":[")")) << stored.toStdString();
    EXPECT_TRUE(stored.contains(R"("applicationBounds":[)")) << stored.toStdString();
    EXPECT_TRUE(stored.contains(",700.0,500.0]")) << stored.toStdString();
}

// Moving the real window reports its bounds before the stored size is
// applied; the size must still be the one remembered.
TEST(StartingWithStoredBounds, TheWindowTakesPositionAndSize) {
    test::TempDocumentsFolder documents;
    {
        QFile file(documents.appDir() + "program_settings.json");
        ASSERT_TRUE(QDir().mkpath(documents.appDir()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"openedFiles":[],"windowSplit":[0.5,0.5],"selectedFile":null,)"
                   R"("autoSave":true,"applicationBounds":[100.0,50.0,600.0,400.0]})");
    }
    HostWindow window;
    window.show();
    ASSERT_NE(window.size(), QSize(600, 400));

    Platform platform;
    platform.documents = std::shared_ptr<DocumentsFolder>(&documents, [](DocumentsFolder*) {});
    platform.window = std::make_shared<QtWindowControl>(&window);
    platform.dialogs = std::make_shared<test::FakeFileDialogs>();
    Registry registry(platform);

    auto* settings = registry.read(programSettingsProvider);
    ASSERT_TRUE(waitUntil([&] { return settings->isLoaded(); }));
    EXPECT_TRUE(waitUntil([&] { return window.pos() == QPoint(100, 50); }));
    EXPECT_EQ(window.size(), QSize(600, 400));
    EXPECT_EQ(settings->state().applicationBounds, QRectF(100, 50, 600, 400));
}

}  // namespace
}  // namespace quillon
