/*
 * Brings up a private session bus and, on it, the accessibility bus launcher, then switches
 * accessibility on. The order is fixed: the session bus has to report its address before the
 * launcher can be given it, and the launcher has to answer before its own bus address is known.
 * Each step of start() that fails leaves its reason in _error and returns false; processes already
 * running are then left to the destructor, which stops them in reverse order.
 */
#include "support/accessibility_bus.h"

#include "support/test_env.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUuid>

namespace quillon::test {

namespace {
const QString kLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
}

// Looks only for the two programs and starts nothing, so a test can ask first and skip.
QString AccessibilityBus::unavailableReason() {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        return QStringLiteral("dbus-daemon is not installed (scripts/install-deps)");
    }
    if (!QFileInfo(kLauncher).isExecutable()) {
        return QStringLiteral("at-spi-bus-launcher is not installed (scripts/install-deps)");
    }
    return {};
}

bool AccessibilityBus::start(int timeoutMs) {
    if (!_dir.isValid()) {
        _error = QStringLiteral("no temporary folder");
        return false;
    }
    // The session bus prints its address to descriptor 3 once it listens.
    const QString addressFile = _dir.filePath(QStringLiteral("session"));
    // Merged, so that the error text built from readAll() below includes what the daemon wrote to
    // standard error.
    _session.setProcessChannelMode(QProcess::MergedChannels);
    // The file path is passed as the shell's $0, so it needs no quoting inside the script. With
    // exec the daemon replaces the shell and keeps its process id, so stop() signals the daemon
    // itself.
    _session.start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("exec dbus-daemon --session --nofork --nopidfile "
                                   "--print-address=3 3>\"$0\""),
                    addressFile});
    if (!_session.waitForStarted(5000)) {
        _error = QStringLiteral("dbus-daemon did not start: ") + _session.errorString();
        return false;
    }
    // Reads the file again on each try, as it may not exist yet or still be empty. The wait also
    // ends when the daemon exits, which saves sitting out the timeout; the address, not the wait,
    // decides what happens next.
    waitUntil(
        [&] {
            QFile f(addressFile);
            if (f.open(QIODevice::ReadOnly)) {
                _sessionAddress = QString::fromLocal8Bit(f.readAll().trimmed());
            }
            return !_sessionAddress.isEmpty() || _session.state() == QProcess::NotRunning;
        },
        timeoutMs);
    if (_sessionAddress.isEmpty()) {
        _error = QStringLiteral("the session bus gave no address: ") +
                 QString::fromLocal8Bit(_session.readAll());
        return false;
    }

    // The launcher keeps its bus socket under the runtime folder: a private
    // one, so runs in parallel never meet. No DISPLAY: programs find the bus
    // through the session bus only.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _sessionAddress);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _dir.path());
    env.insert(QStringLiteral("HOME"), _dir.path());
    env.remove(QStringLiteral("DISPLAY"));
    _launcher.setProcessEnvironment(env);
    _launcher.setProcessChannelMode(QProcess::MergedChannels);
    _launcher.start(kLauncher, {QStringLiteral("--launch-immediately")});
    if (!_launcher.waitForStarted(5000)) {
        _error = QStringLiteral("at-spi-bus-launcher did not start: ") + _launcher.errorString();
        return false;
    }

    // Qt keeps bus connections by name for the whole process, so a fixed name would make a second
    // instance share the first one's connection.
    const QString name = QStringLiteral("a11y-bus-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        // The block ends this object's life before disconnectFromBus(), since the connection
        // closes only once no QDBusConnection refers to it.
        QDBusConnection session = QDBusConnection::connectToBus(_sessionAddress, name);
        // The launcher may be running before it has taken its name on the bus, so an error reply
        // only means another try. One call can block for 2 seconds.
        waitUntil(
            [&] {
                const QDBusMessage reply = session.call(
                    QDBusMessage::createMethodCall(
                        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                    QDBus::Block, 2000);
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                    _a11yAddress = reply.arguments().constFirst().toString();
                }
                return !_a11yAddress.isEmpty() || _launcher.state() == QProcess::NotRunning;
            },
            timeoutMs);
        // As when a screen reader starts: programs on the bus turn their
        // accessibility on.
        QDBusMessage enable = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        // Set takes its value as a D-Bus variant; a plain bool would be sent with the wrong
        // signature.
        enable << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
               << QVariant::fromValue(QDBusVariant(true));
        const QDBusMessage reply = session.call(enable, QDBus::Block, 5000);
        // Without an address this failure is only a consequence, so it is passed over and the
        // check after the block reports the launcher's output instead.
        if (!_a11yAddress.isEmpty() && reply.type() != QDBusMessage::ReplyMessage) {
            _error =
                QStringLiteral("accessibility could not be switched on: ") + reply.errorMessage();
            // Cleared so that accessibilityAddress() gives nothing after a failed start.
            _a11yAddress.clear();
            QDBusConnection::disconnectFromBus(name);
            return false;
        }
    }
    QDBusConnection::disconnectFromBus(name);
    if (_a11yAddress.isEmpty()) {
        _error = QStringLiteral("the accessibility bus did not come up: ") +
                 QString::fromLocal8Bit(_launcher.readAll());
        return false;
    }
    return true;
}

// Does nothing for a process that never started or has ended. Otherwise it can block for about 7
// seconds: 5 after the polite request, 2 more after the kill.
void AccessibilityBus::stop(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(2000);
        }
    }
}

AccessibilityBus::~AccessibilityBus() {
    // The launcher ends its own bus and registry when it goes.
    stop(_launcher);
    // Last, because the launcher is a client of this bus and needs it while shutting down.
    stop(_session);
}

}  // namespace quillon::test
