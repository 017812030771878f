#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quillon::test {

// A private X server (Xvfb) on a display number the server chose itself, so
// that runs in parallel never share one. Stopped when destroyed. Lives on the
// test's thread.
class XDisplay {
public:
    XDisplay() = default;
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // Starts the server with a screen of `width` x `height`; false with error() set.
    bool start(int width = 1920, int height = 1080, int timeoutMs = 20000);
    // ":<n>", once started.
    const QString& name() const { return _name; }
    const QString& error() const { return _error; }

    // Empty when Xvfb, xdotool and the close helper are there, else what is missing.
    static QString unavailableReason();

private:
    QProcess _server;
    QTemporaryDir _dir;
    QString _name;
    QString _error;
};

}  // namespace quillon::test
