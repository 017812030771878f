/*
 * Starts the real program in a temporary home folder and checks from outside that it stays up,
 * creates today's log file and writes its settings. The sequence is to poll for both files, note
 * whether the process still runs, stop it, and only then assert.
 */
#include "core/logging_notifier.h"
#include "support/test_env.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(Program, StartsOffscreenAndCreatesTheDaysLogFileUnderHome) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
    env.insert("XDG_CACHE_HOME", home.path() + "/.cache");
    env.remove("XDG_DOCUMENTS_DIR");
    env.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(QUILLON_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();

    const QString log =
        home.path() + "/Documents/quillon2/logs/" + logFileNameFor(QDate::currentDate());
    // The wait also ends when the program dies, so a crash does not cost 30 s. `created` is then
    // true without a log file, hence the separate checks on the file and on stillRunning below.
    const bool created = test::waitUntil(
        [&] { return QFile::exists(log) || program.state() == QProcess::NotRunning; }, 30000);
    // After the first frame the program settings come up: with nothing to
    // reopen they add "New file" and write the settings file.
    const QString settings = home.path() + "/Documents/quillon2/program_settings.json";
    const bool settingsWritten = test::waitUntil(
        [&] {
            QFile f(settings);
            return (f.open(QIODevice::ReadOnly) && f.readAll().contains("New file.json")) ||
                   program.state() == QProcess::NotRunning;
        },
        30000);
    // Read before terminate(), after which the program is stopped in any case.
    const bool stillRunning = program.state() == QProcess::Running;

    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(5000);
    }
    // Asserting after the shutdown keeps a failure from skipping the orderly stop.
    ASSERT_TRUE(created) << "no log file after 30 s";
    EXPECT_TRUE(stillRunning) << "the program ended by itself";
    EXPECT_TRUE(QFile::exists(log)) << log.toStdString();
    EXPECT_TRUE(settingsWritten) << "no program settings naming the new file";
}

}  // namespace
}  // namespace quillon
