#pragma once

#include "core/platform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRectF>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <memory>

namespace quillon::test {

// Points HOME and the XDG folders at a fresh temporary folder and turns on
// Qt's test mode, so no test can reach the real user's files.
void isolateHome();

// The exit code of a test program: `result` as RUN_ALL_TESTS gave it, except
// that a run where tests were skipped and none failed exits with
// kSkippedExitCode, so CTest reports the program as skipped rather than passed.
// Each skipped test is printed on a line of its own, "SKIPPED TEST: <name>:
// <reason>", for scripts/test to list.
inline constexpr int kSkippedExitCode = 77;
int finishTestRun(int result);

// Runs the event loop until `done()` holds or `timeoutMs` passes; returns done().
template <class Pred>
bool waitUntil(Pred done, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs the event loop for `ms` milliseconds; for checking that something does
// NOT happen within a window, never for letting things happen.
void spinFor(int ms);

// A documents folder inside a temporary folder that is removed afterwards.
class TempDocumentsFolder : public DocumentsFolder {
public:
    TempDocumentsFolder();
    QString path() const override { return _dir.path() + QStringLiteral("/Documents"); }
    // "<documents>/quillon2/"
    QString appDir() const { return path() + QStringLiteral("/quillon2/"); }

private:
    QTemporaryDir _dir;
};

// Window control that records what the holders asked of it.
class FakeWindowControl : public WindowControl {
    Q_OBJECT
public:
    QRectF bounds() const override { return _bounds; }
    void setBounds(const QRectF& bounds) override {
        _bounds = bounds;
        ++setBoundsCalls;
    }
    void setMinimumSize(const QSizeF& size) override { minimumSize = size; }
    void setPreventClose(bool prevent) override { preventClose = prevent; }
    void destroy() override { ++destroyCalls; }

    // Simulates the user's actions on the window.
    void userMoveTo(const QRectF& bounds) {
        _bounds = bounds;
        emit moved();
    }
    void userResize(const QRectF& bounds) {
        _bounds = bounds;
        emit resized();
    }
    void userClose() { emit closeRequested(); }

    QSizeF minimumSize;
    bool preventClose = false;
    int destroyCalls = 0;
    int setBoundsCalls = 0;

private:
    QRectF _bounds{0, 0, 1280, 720};
};

// File dialogs answered from queues that a test fills; an empty queue cancels.
class FakeFileDialogs : public FileDialogs {
public:
    struct Call {
        QString kind, title, startFolder, proposedName;
        QStringList extensions;
    };
    QStringList openFiles(const QString& title, const QString& startFolder,
                          const QStringList& extensions) override;
    QString saveFile(const QString& title, const QString& startFolder, const QString& proposedName,
                     const QStringList& extensions) override;
    QString selectFolder(const QString& title, const QString& startFolder) override;

    std::deque<QStringList> openAnswers;
    std::deque<QString> saveAnswers;
    std::deque<QString> folderAnswers;
    std::vector<Call> calls;
};

// A platform made of the fakes above.
struct TestPlatform {
    TestPlatform();
    Platform platform() const;

    std::shared_ptr<TempDocumentsFolder> documents;
    std::shared_ptr<FakeWindowControl> window;
    std::shared_ptr<FakeFileDialogs> dialogs;
    bool systemDark = false;
};

}  // namespace quillon::test
