#pragma once

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <utility>

namespace quillon::test {

// The real quillon_2 started as a user starts it: its own process, on a given
// X display, with a given home folder. Driven from outside only: keys, text
// and mouse through xdotool, closing through the window manager's close
// message. Ends the process when destroyed. Lives on the test's thread.
class ProgramRun {
public:
    // `program`: path of quillon_2; `closeTool`: path of x_close_window.
    ProgramRun(QString program, QString closeTool, QString display, QString home);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Set for the program's process on top of the test's own environment,
    // before start().
    void setEnvironment(const QString& name, const QString& value);
    // The program's command line arguments, before start().
    void setArguments(QStringList arguments) { _arguments = std::move(arguments); }

    // Starts the program and waits until its own window "Quillon 2" (found by
    // the window's process id) is mapped.
    bool start(int timeoutMs = 60000);
    const QString& error() const { return _error; }
    bool isRunning() const { return _process.state() != QProcess::NotRunning; }
    qint64 processId() const { return _process.processId(); }
    // The X window id of the main window, once started.
    const QString& window() const { return _window; }
    QString windowName();
    // Position and size of the window on the screen.
    QRect geometry();

    // xdotool with this display; true when it succeeded. Its output in `out`.
    bool xdo(const QStringList& args, QString* out = nullptr);
    // Keys such as "ctrl+s" or "Return", sent to the focused window.
    bool key(const QString& keys);
    bool type(const QString& text);
    // A left click at (x, y) inside the window.
    bool click(int x, int y);
    // A left click at a point of the screen.
    bool clickOnScreen(const QPoint& point);
    // Raises the window above the others and gives it the keyboard, as a
    // click on its frame would; there is no window manager to do it.
    bool bringToFront();
    bool moveWindow(int x, int y);
    bool resizeWindow(int width, int height);

    // The user presses the window's close button; false if the message could not be sent.
    bool requestClose();
    // Waits for the process to end by itself.
    bool waitForExit(int timeoutMs = 30000);
    int exitCode() const { return _process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return _process.exitStatus(); }
    // What the program printed so far (standard output and error).
    QString output();

private:
    QString _program;
    QString _closeTool;
    QString _display;
    QString _home;
    QList<std::pair<QString, QString>> _environment;
    QStringList _arguments;
    QProcess _process;
    QString _window;
    QString _error;
    QByteArray _output;
};

}  // namespace quillon::test
