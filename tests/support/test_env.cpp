#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>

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

void spinFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

TempDocumentsFolder::TempDocumentsFolder() { QDir().mkpath(path()); }

QStringList FakeFileDialogs::openFiles(const QString& title, const QString& startFolder,
                                       const QStringList& extensions) {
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
    p.systemPrefersDark = [this] { return systemDark; };
    return p;
}

}  // namespace quillon::test
