// quillon_2 --run FILE with --tcp, as a test station runs it: no window, one
// line per step and every received line on standard output, time-stamped;
// exit status 0 when the sequence passed, 1 when it failed (the reason on
// standard error), 2 for bad options or a bad file, 3 when the link cannot be
// opened. The settings files are read (the transmit line ending, terminal
// emulation) and none is written. The device is a scripted peer on 127.0.0.1.

#include "core/logging_notifier.h"
#include "model/command_file.h"
#include "support/scripted_peer.h"
#include "support/tcp_peer.h"
#include "support/test_env.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillon {
namespace {

// Creates missing parent folders first, since opening a file for writing does not. True means that
// the file opened and that write() took every byte; the QFile closes on return, so a program
// started afterwards finds the whole content.
bool writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that is missing or cannot be opened reads as empty, so comparing the result with
// non-empty settings also fails when the file has disappeared.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class HeadlessRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // Must be the folder the started program derives from the HOME set in run(). The trailing
        // slash lets file names be appended directly.
        appDir = home.path() + "/Documents/quillon2/";
        // Line feeds out, carriage returns in: read from the user's settings.
        commSettings = R"({"auto_reconnect":false,"tx_line_ending":1,"rx_line_ending":2,)"
                       R"("rx_timeout":50,"ctrl_chars":false,"recon_timeout":10,"term_emu":false})";
        // The saved link names another address than the loopback one passed with --tcp, so a run
        // that used the saved link would not reach the test's peer.
        linkSettings = R"({"connType":0,"ipAddr":"10.0.0.1","ipPort":4001,"serialPort":null,)"
                       R"("baudrate":115200})";
        ASSERT_TRUE(writeAll(appDir + "comm_settings.json", commSettings));
        ASSERT_TRUE(writeAll(appDir + "connection_settings.json", linkSettings));
    }

    // Writes the lines as a command file and returns its path. The path is the same on each call,
    // so a second call within one test replaces the first file.
    QString commandFile(const QStringList& lines) {
        CommandFile file;
        file.name = "station";
        std::vector<CmdLine> stored;
        for (const QString& line : lines) {
            // Numbers count from 1: the first line is converted while the vector is empty, giving
            // 0 + 1 = 1, the second gives 2.
            stored.push_back(CmdLine::fromString(qint64(stored.size() + 1), line));
        }
        file.cmdLines = stored;
        const QString path = home.path() + "/station.json";
        EXPECT_TRUE(writeAll(path, file.toDocument()));
        return path;
    }
    // Runs the program with `arguments` to its end, serving the peer meanwhile.
    int run(const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Home, settings, data and cache folders all point into the temporary home, so that the
        // program neither picks up nor changes those of the user running the tests.
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
        env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
        env.insert("XDG_CACHE_HOME", home.path() + "/.cache");
        env.remove("XDG_DOCUMENTS_DIR");
        // No display at all: a window would fail to start.
        env.remove("DISPLAY");
        // A platform inherited from the test session, such as offscreen, would let a window open
        // without a display and hide the mistake.
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home.path());
        process.start(QStringLiteral(QUILLON_PROGRAM), arguments);
        EXPECT_TRUE(process.waitForStarted(10000));
        // Waits by polling instead of calling waitForFinished(), which would not run this
        // process's event loop; the peer lives in this process and needs that loop to answer.
        EXPECT_TRUE(
            test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000));
        // Both texts are replaced on each run, so after several runs in one test they describe the
        // last one.
        out = QString::fromUtf8(process.readAllStandardOutput());
        err = QString::fromUtf8(process.readAllStandardError());
        // A crash gives -1, which cannot be confused with one of the program's own statuses 0 to
        // 3.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // Compares bytes, so even a rewrite with equal values but another layout fails. The expected
    // contents are the members, which a test that changes a settings file must change along with
    // it.
    void expectSettingsUntouched() {
        EXPECT_EQ(readAll(appDir + "comm_settings.json"), commSettings);
        EXPECT_EQ(readAll(appDir + "connection_settings.json"), linkSettings);
        for (const char* name : {"program_settings.json", "view_settings.json",
                                 "repeat_settings.json", "tag_settings.json"}) {
            EXPECT_FALSE(QFile::exists(appDir + name)) << name;
        }
    }
    QString tcp(quint16 port) { return QStringLiteral("127.0.0.1:%1").arg(port); }

    QTemporaryDir home;
    QString appDir;
    QByteArray commSettings;
    QByteArray linkSettings;
    QProcess process;
    QString out;
    QString err;
};

TEST_F(HeadlessRun, APassingRunPrintsItsStepsAndLinesAndExitsZero) {
    test::ScriptedPeer peer("\n", "\r");
    // The peer reads commands up to a line feed and ends its replies with a carriage return,
    // matching the two line endings in commSettings.
    peer.answer("VER", {"V1.2"});
    peer.answer("INV", {"TAG 1", "OK"});
    const QString file = commandFile({"VER", "#! expect V1", "INV", "#! expect OK within 3000"});
    ASSERT_EQ(run({"--run", file, "--tcp", tcp(peer.port())}), 0) << err.toStdString();
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    const QRegularExpression stamped(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
    for (const QString& line : lines) {
        EXPECT_TRUE(stamped.match(line).hasMatch()) << line.toStdString();
    }
    QStringList shown;
    for (const QString& line : lines) {
        // The stamp takes 13 characters: 8 for the time, 1 for the point, 3 for the milliseconds
        // and 1 for the space.
        shown << line.mid(13);
    }
    // Four steps, three received lines and the closing result make 8. This has to stop the test on
    // a mismatch because shown[7] is read below.
    ASSERT_EQ(shown.size(), 8) << out.toStdString();
    EXPECT_EQ(shown.mid(0, 7), (QStringList{"step  line 1: send VER",
                                            "step  line 2: expect \u201CV1\u201D within 2000 ms",
                                            "rx    V1.2", "step  line 3: send INV",
                                            "step  line 4: expect \u201COK\u201D within 3000 ms",
                                            "rx    TAG 1", "rx    OK"}));
    EXPECT_TRUE(shown[7].startsWith("Sequence passed in ")) << shown[7].toStdString();
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    // The settings' transmit line ending was used.
    EXPECT_EQ(peer.received(), QByteArray("VER\nINV\n"));
    expectSettingsUntouched();
    // The day's log has the start and the end.
    const QByteArray log = readAll(appDir + "logs/" + logFileNameFor(QDate::currentDate()));
    EXPECT_TRUE(log.contains("Sequence started")) << log.toStdString();
    EXPECT_TRUE(log.contains("Sequence passed in")) << log.toStdString();
}

TEST_F(HeadlessRun, AFailedRunExitsOneWithTheReasonOnStandardError) {
    test::ScriptedPeer peer("\n", "\r");
    peer.answer("INV", {"ERR 4"});
    // The reply "ERR 4" arrives but does not contain "OK", so the step runs into its 100 ms limit.
    // "NEXT" is there to show that nothing is sent after a failure.
    const QString file = commandFile({"INV", "#! expect OK within 100", "NEXT"});
    ASSERT_EQ(run({"--run", file, "--tcp", tcp(peer.port())}), 1) << out.toStdString();
    EXPECT_EQ(err.trimmed().toStdString(),
              "Sequence failed at line 2: \u201COK\u201D not received within 100 ms; last "
              "received line \u201CERR 4\u201D");
    EXPECT_TRUE(out.contains("rx    ERR 4")) << out.toStdString();
    EXPECT_EQ(peer.commands(), QList<QByteArray>{"INV"});
    expectSettingsUntouched();
}

TEST_F(HeadlessRun, TerminalEmulationStillPrintsEveryReceivedLine) {
    // The member is changed together with the file, because expectSettingsUntouched() compares the
    // file with the member.
    commSettings.replace("\"term_emu\":false", "\"term_emu\":true");
    ASSERT_TRUE(writeAll(appDir + "comm_settings.json", commSettings));
    test::ScriptedPeer peer("\n", "\r\n");
    // The reply wraps READY in escape sequences for bold on and off; the expectation must still
    // find the word between them.
    peer.answer("STATUS", {"\x1b[1mREADY\x1b[0m"});
    const QString file = commandFile({"STATUS", "#! expect READY"});
    ASSERT_EQ(run({"--run", file, "--tcp", tcp(peer.port())}), 0) << err.toStdString();
    // The doubled backslash asks for the visible text \x1b: the escape byte is printed in readable
    // form, not sent raw to standard output.
    EXPECT_TRUE(out.contains("rx    \\x1b[1mREADY\\x1b[0m")) << out.toStdString();
    expectSettingsUntouched();
}

TEST_F(HeadlessRun, BadOptionsBadFilesAndNoLinkHaveTheirOwnStatus) {
    test::TcpPeer peer;
    // A valid file, so that the cases using it can fail only because of their options or their
    // link.
    const QString good = commandFile({"VER"});
    const QString link = tcp(peer.port());
    const QString badJson = home.path() + "/broken.json";
    // Cut off in the middle of the array, so it cannot be parsed as JSON.
    ASSERT_TRUE(writeAll(badJson, "{\"cmdLines\": [1,"));
    const QString badStep = home.path() + "/step.json";
    {
        CommandFile file;
        file.cmdLines = std::vector<CmdLine>{CmdLine::fromString(1, u"VER"),
                                             CmdLine::fromString(2, u"#! wiat 10")};
        ASSERT_TRUE(writeAll(badStep, file.toDocument()));
    }
    const struct {
        QStringList arguments;
        int status;
        const char* error;
    } cases[] = {
        {{"--run", good}, 2, "--run needs --tcp or --serial"},
        {{"--run", good, "--tcp", link, "--connect"}, 2, "--run takes no --connect"},
        {{"--run", home.path() + "/missing.json", "--tcp", link},
         2,
         "cannot read the command file"},
        {{"--run", badJson, "--tcp", link}, 2, "cannot read the command file"},
        {{"--run", badStep, "--tcp", link}, 2, "line 2: unknown step \u201Cwiat\u201D"},
        {{"--run", good, "--tcp", tcp(test::closedLocalPort())}, 3, "could not be opened"},
    };
    // The same QProcess is started again for each case, which works because run() waits until it
    // is no longer running. Standard output must stay empty: no step may be printed before the
    // options, the file and the link have all been accepted.
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.arguments), c.status) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.error))) << err.toStdString();
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    }
    // Four of the cases name this listening peer, yet none may connect: options and file are
    // checked before the link is opened.
    EXPECT_EQ(peer.connectionCount(), 0);
    expectSettingsUntouched();
}

}  // namespace
}  // namespace quillon
