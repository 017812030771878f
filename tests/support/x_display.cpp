/*
 * Runs Xvfb as a child process and hands out a display name for it. start() goes through three
 * stages: launch through a shell, poll a file for the display number, then poll with xdotool until
 * a client connects. A stage that fails puts its reason in _error and ends the start with false.
 * Both polls get the full timeoutMs, so a start can take longer than that value. The destructor
 * stops the server whichever stage was reached.
 */
#include "support/x_display.h"

#include "support/test_env.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace quillon::test {

QString XDisplay::unavailableReason() {
    for (const char* tool : {"Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            return QStringLiteral("%1 is not installed (scripts/install-deps)").arg(tool);
        }
    }
    return {};
}

bool XDisplay::start(int width, int height, int timeoutMs) {
    if (!_dir.isValid()) {
        _error = QStringLiteral("no temporary folder");
        return false;
    }
    // Xvfb picks a free display and writes its number to descriptor 3 once it
    // accepts connections. No reset when the last client leaves: a program
    // started right after another one closed would find the server resetting.
    const QString numberFile = _dir.filePath(QStringLiteral("display"));
    _server.setProcessChannelMode(QProcess::MergedChannels);
    // The argument after the script becomes $0, so the path reaches the redirection without being
    // pasted into shell text. exec puts Xvfb in the shell's place, so terminate() and kill() act
    // on the server itself.
    _server.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("exec Xvfb -displayfd 3 -noreset -screen 0 %1x%2x24 -nolisten tcp 3>\"$0\"")
             .arg(width)
             .arg(height),
         numberFile});
    if (!_server.waitForStarted(5000)) {
        _error = QStringLiteral("Xvfb did not start: ") + _server.errorString();
        return false;
    }
    QByteArray number;
    const bool ready = waitUntil(
        [&] {
            QFile f(numberFile);
            if (f.open(QIODevice::ReadOnly)) {
                number = f.readAll().trimmed();
            }
            // A server that exits early ends the wait at once; the empty number then marks the
            // failure.
            return !number.isEmpty() || _server.state() == QProcess::NotRunning;
        },
        timeoutMs);
    if (!ready || number.isEmpty()) {
        _error =
            QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(_server.readAll());
        return false;
    }
    _name = QStringLiteral(":") + QString::fromLatin1(number);
    // The number can come before a client gets through; wait until one does.
    const bool reachable = waitUntil(
        [&] {
            QProcess probe;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), _name);
            probe.setProcessEnvironment(env);
            probe.start(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
            // A probe that hangs is killed and counts as a failed try, so the poll can start
            // another.
            if (!probe.waitForFinished(5000)) {
                probe.kill();
                probe.waitForFinished(2000);
                return false;
            }
            return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
        },
        timeoutMs);
    if (!reachable) {
        _error = QStringLiteral("no client reaches the display ") + _name;
        return false;
    }
    return true;
}

XDisplay::~XDisplay() {
    if (_server.state() != QProcess::NotRunning) {
        _server.terminate();
        if (!_server.waitForFinished(5000)) {
            _server.kill();
            _server.waitForFinished(2000);
        }
    }
}

}  // namespace quillon::test
