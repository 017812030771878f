/*
 * Runs the built program with command-line arguments and judges it by what can be seen from
 * outside: a TCP connection to a test peer, the settings, link and log files in a temporary home,
 * the exit code and the two output streams. The first test keeps the program running and polls
 * until the expected effects appear, once with and once without a saved link. The second covers
 * arguments that make the program answer and exit, with no display to open a window on.
 */
#include "core/logging_notifier.h"
#include "model/command_file.h"
#include "support/tcp_peer.h"
#include "support/test_env.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillon {
namespace {

// A file that cannot be opened reads as empty, so a poll may start before the program has written
// it.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folders first, since the application folder does not exist in a new home. True
// only when the whole content was accepted by write().
bool writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The real program in its own process, on the offscreen platform, with a
// private home folder so its application folder is a temporary one.
class ProgramWithArguments {
public:
    explicit ProgramWithArguments(const QString& home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.remove("XDG_DOCUMENTS_DIR");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        _process.setProcessEnvironment(env);
        // Relative file arguments such as probe.json are looked up from here.
        _process.setWorkingDirectory(home);
    }
    // Also runs when an ASSERT leaves the test early, so no program is left behind. It gets 10 s
    // to end by itself after terminate() and is killed otherwise.
    ~ProgramWithArguments() {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(10000)) {
                _process.kill();
                _process.waitForFinished(5000);
            }
        }
    }
    QProcess& process() { return _process; }
    bool start(const QStringList& arguments) {
        _process.start(QStringLiteral(QUILLON_PROGRAM), arguments);
        return _process.waitForStarted(10000);
    }
    bool running() const { return _process.state() == QProcess::Running; }

private:
    QProcess _process;
};

// Whether the saved link exists beforehand: without one, none may appear;
// with one pointing elsewhere, it must stay as it was and not be used.
class CommandLineRun : public testing::TestWithParam<bool> {};

TEST_P(CommandLineRun, ConnectsToTheGivenLinkOpensTheFilesAndSavesNoLink) {
    const bool savedLinkExists = GetParam();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString appDir = home.path() + "/Documents/quillon2/";
    const QString linkFile = appDir + "connection_settings.json";
    const QByteArray savedLink = QStringLiteral(R"({"connType":0,"ipAddr":"127.0.0.1","ipPort":%1,)"
                                                R"("serialPort":null,"baudrate":115200})")
                                     .arg(test::closedLocalPort())
                                     .toUtf8();
    // Must be in place before the start; the exact bytes are compared again at the end.
    if (savedLinkExists) {
        ASSERT_TRUE(writeAll(linkFile, savedLink));
    }

    CommandFile commands;
    commands.name = "probe";
    // A relative name: it must resolve against the folder the program starts in.
    ASSERT_TRUE(writeAll(home.path() + "/probe.json", commands.toDocument()));
    const QString missing = home.path() + "/no such file.json";

    // The peer listens first because its port number goes into the arguments.
    test::TcpPeer peer;
    ASSERT_TRUE(peer.isListening());
    ProgramWithArguments program(home.path());
    ASSERT_TRUE(
        program.start({"--tcp", QStringLiteral("127.0.0.1:%1").arg(peer.port()), "--connect",
                       "probe.json", QDir(home.path()).absoluteFilePath("probe.json"), missing}));

    // This wait and the two below also end when the program has stopped, so a true result counts
    // only together with the running() check that follows them.
    const bool connected =
        test::waitUntil([&] { return peer.connectionCount() > 0 || !program.running(); }, 30000);
    const QString settings = appDir + "program_settings.json";
    const QString probePath = QDir(home.path()).absoluteFilePath("probe.json");
    // The opened tab is remembered, and selected as the last one opened.
    const auto remembered = [&] { return QJsonDocument::fromJson(readAll(settings)).object(); };
    // Until the settings file is there, readAll() gives no bytes, the JSON object is empty and
    // selectedFile does not match, so the poll goes on.
    const bool tabOpen = test::waitUntil(
        [&] { return remembered()["selectedFile"].toString() == probePath || !program.running(); },
        30000);
    const QString log = appDir + "logs/" + logFileNameFor(QDate::currentDate());
    const bool missingReported = test::waitUntil(
        [&] { return readAll(log).contains("no such file.json") || !program.running(); }, 30000);
    ASSERT_TRUE(program.running()) << program.process().readAll().toStdString();

    EXPECT_TRUE(connected) << "the peer on the given port got no connection";
    EXPECT_TRUE(tabOpen) << readAll(settings).toStdString();
    EXPECT_TRUE(missingReported) << readAll(log).toStdString();
    EXPECT_TRUE(readAll(log).contains("Cannot open the command file"))
        << readAll(log).toStdString();
    // A file that failed to open must not be remembered as a tab.
    EXPECT_FALSE(readAll(settings).contains("no such file.json"));
    // Named twice (relative and absolute), it is one tab.
    const QJsonArray opened = remembered()["openedFiles"].toArray();
    // probe.json and its absolute path were both passed; two entries would mean they were not
    // recognised as one file.
    EXPECT_EQ(std::count(opened.begin(), opened.end(), QJsonValue(probePath)), 1)
        << readAll(settings).toStdString();
    if (savedLinkExists) {
        EXPECT_EQ(readAll(linkFile), savedLink);
    } else {
        EXPECT_FALSE(QFile::exists(linkFile));
    }
}

// testing::Bool() yields false and true, which become the test name endings Absent and Present.
INSTANTIATE_TEST_SUITE_P(SavedLink, CommandLineRun, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Present") : std::string("Absent");
                         });

TEST(CommandLineProgram, AnswersBeforeAnyWindowWithoutADisplay) {
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* stdoutPart;
        const char* stderrPart;
    };
    const Case cases[] = {
        {{"--help"}, 0, "--tcp <HOST:PORT>", ""},
        {{"--version"}, 0, "Quillon 2 ", ""},
        {{"--tcp", "nowhere"}, 2, "", "Invalid TCP address 'nowhere'"},
        {{"--frobnicate"}, 2, "", "Unknown option 'frobnicate'"},
    };
    // Shared by the cases: a Documents folder made by one would also fail those after it.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.remove("XDG_DOCUMENTS_DIR");
        // No display at all: a window or even the application object would fail.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        // Replaces any inherited platform choice, such as offscreen, under which a window could
        // open unnoticed.
        env.insert("QT_QPA_PLATFORM", "xcb");
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QUILLON_PROGRAM), c.arguments);
        ASSERT_TRUE(program.waitForFinished(30000));
        // The exit code means something only after a normal exit, so a crash is checked for first.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode);
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.stdoutPart))) << out.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.stderrPart))) << err.toStdString();
        // Answers go to standard output and complaints to standard error, not to both: --help must
        // leave the second empty, --frobnicate the first.
        if (c.exitCode == 0) {
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        } else {
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        }
        EXPECT_FALSE(QFile::exists(home.path() + "/Documents")) << "nothing may be created";
    }
}

}  // namespace
}  // namespace quillon
