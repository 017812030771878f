#pragma once
// What the screenshot programs share: running the loop until something holds,
// keys sent to a widget, a widget saved as PNG, and their start.

#include "widgets/theme.h"
#include "widgets/theme_style.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QWidget>

#include <cstdio>
#include <functional>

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

inline void pressKey(QWidget* target, int key,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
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
