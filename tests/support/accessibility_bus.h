#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quillon::test {

// A private session bus with the accessibility bus launcher on it, so a
// program started with environment() publishes its widgets to assistive
// technology, and a test reads them as a screen reader does. Nothing is
// shared with the user's own buses. Stopped when destroyed. Test thread.
class AccessibilityBus {
public:
    AccessibilityBus() = default;
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // Empty when dbus-daemon and the launcher are installed, else what is missing.
    static QString unavailableReason();

    bool start(int timeoutMs = 20000);
    const QString& error() const { return _error; }
    // Address of the private session bus.
    const QString& sessionAddress() const { return _sessionAddress; }
    // Address of the accessibility bus the launcher runs.
    const QString& accessibilityAddress() const { return _a11yAddress; }

private:
    void stop(QProcess& process);

    QTemporaryDir _dir;
    QProcess _session;
    QProcess _launcher;
    QString _sessionAddress;
    QString _a11yAddress;
    QString _error;
};

}  // namespace quillon::test
