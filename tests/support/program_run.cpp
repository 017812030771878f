/*
 * Starts the program in a closed-off environment, finds its window by process id and then steers
 * that window through short-lived helper processes. The window id found by start() is the target
 * of the later calls, so start() must have succeeded first. Each helper call blocks until its tool
 * ends or a time limit passes, and reports failure by its return value.
 */
#include "support/program_run.h"

#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <utility>

namespace quillon::test {

ProgramRun::ProgramRun(QString program, QString closeTool, QString display, QString home)
    : _program(std::move(program)),
      _closeTool(std::move(closeTool)),
      _display(std::move(display)),
      _home(std::move(home)) {}

ProgramRun::~ProgramRun() {
    // Reaps the killed process here, as QProcess should not be destroyed while its child still
    // runs.
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        _process.waitForFinished(5000);
    }
}

void ProgramRun::setEnvironment(const QString& name, const QString& value) {
    _environment.append({name, value});
}

bool ProgramRun::start(int timeoutMs) {
    // Every folder the program could take from the user's session is pointed into the given home
    // or removed, so a run neither reads nor changes the real settings.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", _home);
    env.insert("XDG_CONFIG_HOME", _home + "/.config");
    env.insert("XDG_DATA_HOME", _home + "/.local/share");
    env.insert("XDG_CACHE_HOME", _home + "/.cache");
    env.remove("XDG_DOCUMENTS_DIR");
    env.remove("XDG_CONFIG_DIRS");
    // Together with the xcb platform below, this keeps the window on the X display, where xdotool
    // can reach it.
    env.remove("WAYLAND_DISPLAY");
    env.insert("XDG_RUNTIME_DIR", _home + "/.runtime");
    env.insert("DISPLAY", _display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    for (const auto& [name, value] : std::as_const(_environment)) {
        // Applied last, so a test's own value wins over the defaults above.
        env.insert(name, value);
    }
    QDir().mkpath(_home + "/.runtime");
    // The XDG rules want the runtime folder open to its owner alone, and Qt warns about other
    // modes.
    QFile::setPermissions(_home + "/.runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    _process.setProcessEnvironment(env);
    // Errors and normal output share one stream, so output() shows them in the order they arrived.
    _process.setProcessChannelMode(QProcess::MergedChannels);
    _process.start(_program, _arguments);
    if (!_process.waitForStarted(10000)) {
        _error = QStringLiteral("cannot start: ") + _process.errorString();
        return false;
    }
    const bool shown = waitUntil(
        [&] {
            QString found;
            // This process's window only: another run on the display has one
            // of the same name.
            if (xdo({"search", "--all", "--onlyvisible", "--pid",
                     QString::number(_process.processId()), "--name", "^Quillon 2$"},
                    &found)) {
                // The search may print several ids, one per line; the first is kept.
                _window = found.section(QLatin1Char('\n'), 0, 0).trimmed();
            }
            // An early exit also ends the wait, so a crash at start-up is reported at once and not
            // after the full time limit.
            return !_window.isEmpty() || !isRunning();
        },
        timeoutMs);
    // The wait can also succeed because the process ended, so the window id is checked as well.
    if (!shown || _window.isEmpty()) {
        _error = QStringLiteral("no window \"Quillon 2\" appeared; output:\n") + output();
        return false;
    }
    return true;
}

bool ProgramRun::xdo(const QStringList& args, QString* out) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", _display);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), args);
    // Also false when xdotool could not be started, so a missing tool makes the call fail and not
    // hang.
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished(2000);
        return false;
    }
    if (out) {
        *out = QString::fromLocal8Bit(tool.readAllStandardOutput());
    }
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QString ProgramRun::windowName() {
    QString name;
    xdo({"getwindowname", _window}, &name);
    return name.trimmed();
}

// An empty rectangle means that the tool failed.
QRect ProgramRun::geometry() {
    QString shell;
    if (!xdo({"getwindowgeometry", "--shell", _window}, &shell)) {
        return {};
    }
    int x = 0, y = 0, w = 0, h = 0;
    // The tool prints lines such as "X=10" and "WIDTH=800"; keys other than the four below are
    // skipped.
    for (const QString& line : shell.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const int value = line.section(QLatin1Char('='), 1).toInt();
        if (key == "X")
            x = value;
        if (key == "Y")
            y = value;
        if (key == "WIDTH")
            w = value;
        if (key == "HEIGHT")
            h = value;
    }
    return QRect(x, y, w, h);
}

bool ProgramRun::key(const QString& keys) {
    // Modifiers held down at the moment are released for the keystroke, so they don't alter the
    // shortcut.
    return xdo({"key", "--clearmodifiers", "--window", _window, keys});
}

bool ProgramRun::type(const QString& text) {
    return xdo({"type", "--delay", "5", "--window", _window, text});
}

bool ProgramRun::click(int x, int y) {
    // The click goes to whatever lies under the pointer, so the window must not be covered there.
    return xdo({"mousemove", "--window", _window, QString::number(x), QString::number(y)}) &&
           xdo({"click", "1"});
}

bool ProgramRun::clickOnScreen(const QPoint& point) {
    return xdo({"mousemove", QString::number(point.x()), QString::number(point.y())}) &&
           xdo({"click", "1"});
}

bool ProgramRun::bringToFront() {
    // With --sync the call returns only when the focus has arrived, so keys sent next reach this
    // window.
    return xdo({"windowraise", _window}) && xdo({"windowfocus", "--sync", _window});
}

bool ProgramRun::moveWindow(int x, int y) {
    return xdo({"windowmove", "--sync", _window, QString::number(x), QString::number(y)});
}

bool ProgramRun::resizeWindow(int width, int height) {
    return xdo({"windowsize", "--sync", _window, QString::number(width), QString::number(height)});
}

bool ProgramRun::requestClose() {
    // Not done through xdo(), which runs xdotool; the close message is sent by a separate tool.
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", _display);
    tool.setProcessEnvironment(env);
    tool.start(_closeTool, {_window});
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

bool ProgramRun::waitForExit(int timeoutMs) {
    return waitUntil([&] { return !isRunning(); }, timeoutMs);
}

QString ProgramRun::output() {
    // Reading empties the process's buffer, so the text is gathered here and each call returns all
    // of it.
    _output += _process.readAll();
    return QString::fromLocal8Bit(_output);
}

}  // namespace quillon::test
