/*
 * Gives test programs a temporary home, a timed event loop, an exit code that shows skips, and
 * fakes for the documents folder, window and dialogs. isolateHome() changes the process
 * environment, so it belongs before code that looks up user folders; finishTestRun() belongs after
 * the tests have run. TestPlatform shares its fakes with each Platform it makes, so a test can
 * script and inspect the same objects the program uses.
 */
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace quillon::test {

void isolateHome() {
    static QTemporaryDir home;  // lives until the test process ends
    const QByteArray path = home.path().toUtf8();
    qputenv("HOME", path);
    qputenv("XDG_CONFIG_HOME", path + "/.config");
    qputenv("XDG_DATA_HOME", path + "/.local/share");
    qputenv("XDG_CACHE_HOME", path + "/.cache");
    qunsetenv("XDG_DOCUMENTS_DIR");
    QStandardPaths::setTestModeEnabled(true);
}

// With one test skipped and none failed, a result of 0 becomes 77; with a failure as well, a
// result of 1 stays 1. Without skips the result passes through unchanged.
int finishTestRun(int result) {
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (unit.skipped_test_count() == 0) {
        return result;
    }
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo& info = *suite.GetTestInfo(t);
            if (!info.should_run() || !info.result()->Skipped()) {
                continue;
            }
            std::string reason;
            const ::testing::TestResult& outcome = *info.result();
            for (int p = 0; p < outcome.total_part_count(); ++p) {
                if (outcome.GetTestPartResult(p).skipped()) {
                    // If a test was skipped more than once, the last message is the one printed.
                    reason = outcome.GetTestPartResult(p).message();
                }
            }
            // Keeps each report on one line for the script that reads it: a reason of two lines
            // comes out joined by a space.
            std::replace(reason.begin(), reason.end(), '\n', ' ');
            std::printf("SKIPPED TEST: %s.%s: %s\n", suite.name(), info.name(),
                        reason.empty() ? "no reason given" : reason.c_str());
        }
    }
    std::fflush(stdout);
    // A failure outweighs a skip: only a clean run reports itself skipped.
    return result == 0 && !unit.Failed() ? kSkippedExitCode : result;
}

void spinFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        // Returns early when no events are pending, so the outer loop keeps asking until the time
        // is up.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

TempDocumentsFolder::TempDocumentsFolder() {
    // The temporary folder starts out empty, so its Documents folder is made here; appDir() is not
    // created.
    QDir().mkpath(path());
}

QStringList FakeFileDialogs::openFiles(const QString& title, const QString& startFolder,
                                       const QStringList& extensions) {
    // Recorded before the queue is looked at, so a cancelled dialog shows up in calls too.
    calls.push_back({QStringLiteral("open"), title, startFolder, {}, extensions});
    if (openAnswers.empty()) {
        return {};
    }
    QStringList answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

QString FakeFileDialogs::saveFile(const QString& title, const QString& startFolder,
                                  const QString& proposedName, const QStringList& extensions) {
    calls.push_back({QStringLiteral("save"), title, startFolder, proposedName, extensions});
    if (saveAnswers.empty()) {
        return {};
    }
    QString answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

QString FakeFileDialogs::selectFolder(const QString& title, const QString& startFolder) {
    calls.push_back({QStringLiteral("folder"), title, startFolder, {}, {}});
    if (folderAnswers.empty()) {
        return {};
    }
    QString answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

TestPlatform::TestPlatform()
    : documents(std::make_shared<TempDocumentsFolder>()),
      window(std::make_shared<FakeWindowControl>()),
      dialogs(std::make_shared<FakeFileDialogs>()) {}

Platform TestPlatform::platform() const {
    Platform p;
    p.documents = documents;
    p.window = window;
    p.dialogs = dialogs;
    // Reads systemDark at each call, so a test can change it later; the TestPlatform must stay in
    // place and outlive the Platform that holds this function.
    p.systemPrefersDark = [this] { return systemDark; };
    return p;
}

}  // namespace quillon::test
