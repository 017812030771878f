#pragma once
// What the screenshot programs share: running the loop until something holds,
// keys sent to a widget, a widget saved as PNG, and their start.

#include "core/platform.h"
#include "core/theme_mode.h"
#include "widgets/system_appearance.h"
#include "widgets/theme.h"
#include "widgets/theme_style.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QList>
#include <QSize>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>

namespace quillon::shots {

inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// A few turns of the loop for layouts, after-frame steps and repaints.
inline void settle() {
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

inline void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

inline bool save(QWidget* widget, const QString& path) {
    const bool ok = widget->grab().save(path);
    std::printf("%s%s\n", qPrintable(path), ok ? "" : " (could not be written)");
    return ok;
}

// Each look the pictures are taken in: both themes, at the smallest, a
// laptop's and a full-screen size.
struct Look {
    ThemeMode mode;
    QString theme;  // as the file names say it
    QSize size;
};

inline QList<Look> looks() {
    QList<Look> all;
    for (const bool dark : {false, true}) {
        for (const QSize size : {QSize(400, 400), QSize(1024, 600), QSize(1920, 1080)}) {
            all.append({dark ? ThemeMode::dark : ThemeMode::light,
                        dark ? QStringLiteral("dark") : QStringLiteral("light"), size});
        }
    }
    return all;
}

// The platform as the program's start makes it; scripts/screenshot gives
// each program a home of its own, so the documents folder is a scratch one.
inline Platform shotPlatform() {
    Platform platform;
    platform.documents = std::make_shared<SystemDocumentsFolder>();
    platform.systemPrefersDark = [] { return systemPrefersDark(); };
    return platform;
}

// Shows the window at the look's size and active, as a person's would be.
inline void showAt(QWidget& window, const Look& look) {
    window.resize(look.size);
    window.show();
    window.activateWindow();
    waitUntil([&] { return window.isActiveWindow(); });
}

// Where a look's pictures go: "<dir>/<prefix><theme>_<width>x<height>", to
// which each picture adds its own end.
inline QString stemOf(const QString& dir, const QString& prefix, const Look& look) {
    return QStringLiteral("%1/%2%3_%4x%5")
        .arg(dir, prefix, look.theme)
        .arg(look.size.width())
        .arg(look.size.height());
}

// The programs' main: the offscreen platform unless another is asked for,
// the program's style and font, then `run` on the folder given (or
// `defaultDir`).
inline int shotsMain(int argc, char** argv, const char* defaultDir,
                     const std::function<int(const QString&)>& run) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QApplication application(argc, argv);
    installThemeStyle();
    registerEuclidFont();
    const QString outDir =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString::fromLatin1(defaultDir);
    return run(outDir);
}

}  // namespace quillon::shots
