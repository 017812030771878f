// The real program sending repeatedly and recording a link to a scripted
// device on 127.0.0.1: Control+R in the editor starts a counted repeat that
// reaches the device; a recording of a 100,000-line stream holds all of it in
// order; a program killed during a stream leaves a capture that is an
// ordered prefix of the stream, torn at most in its last line. Controls are
// found and the screen read through the accessibility bus; clicks and keys
// are real.

#include "e2e_fixture.h"
#include "support/scripted_peer.h"

#include <sys/types.h>
#include <csignal>

namespace quillon {
namespace {

using test::ProgramFixture;

class RepeatCapture : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(peer.isListening());
        seedTcpLink(peer.port());
    }

    void launchConnected() {
        launch();
        ASSERT_TRUE(started);
        ASSERT_FALSE(application().isNull()) << "the window never reached the accessibility bus\n"
                                             << run->output().toStdString();
        ASSERT_FALSE(widget("text", "Command editor").isNull());
        ASSERT_TRUE(clickOn("push button", "Connect"));
        ASSERT_TRUE(test::waitUntil([&] { return peer.hasClient(); }, 20000))
            << "the program did not connect\n"
            << run->output().toStdString();
        ASSERT_FALSE(widget("filler", "Connected").isNull());
    }

    // The role under which a widget of this name is on the bus, once there.
    QString roleOf(const QString& name, int timeoutMs = 15000) {
        QString role;
        test::waitUntil(
            [&] {
                reader->find(application(), [&](const QString& r, const QString& n) {
                    if (n == name) {
                        role = r;
                        return true;
                    }
                    return false;
                });
                return !role.isEmpty();
            },
            timeoutMs);
        return role;
    }
    bool clickOnNamed(const QString& name) {
        const QString role = roleOf(name);
        return !role.isEmpty() && clickOn(role, name);
    }

    QString capturesDir() const { return appDir() + "captures/"; }
    QString onlyCapture() const {
        const QStringList files =
            QDir(capturesDir()).entryList({"*_capture.txt"}, QDir::Files, QDir::Name);
        return files.size() == 1 ? capturesDir() + files.first() : QString();
    }

    test::ScriptedPeer peer;
};

TEST_F(RepeatCapture, ControlRRepeatsTheCaretLineAsManyTimesAsAsked) {
    launchConnected();
    typeIntoEditor("ver");
    ASSERT_TRUE(test::waitUntil([&] { return peer.commands().size() == 1; }, 15000));
    ASSERT_TRUE(run->key("Up"));
    ASSERT_TRUE(run->key("ctrl+r"));
    ASSERT_TRUE(clickOn("text", "Interval (ms):")) << "the dialog did not open";
    ASSERT_TRUE(run->key("ctrl+a"));
    ASSERT_TRUE(run->type("50"));
    ASSERT_TRUE(run->key("Tab"));
    ASSERT_TRUE(run->key("ctrl+a"));
    ASSERT_TRUE(run->type("3"));
    ASSERT_TRUE(clickOn("push button", "Start"));
    EXPECT_TRUE(test::waitUntil([&] { return peer.commands().size() == 4; }, 20000))
        << "commands: " << peer.commands().size();
    test::spinFor(300);
    EXPECT_EQ(peer.commands(), QList<QByteArray>({"ver", "ver", "ver", "ver"}));
    // The strip went with the last send; the values are remembered.
    EXPECT_TRUE(test::waitUntil([&] { return !showing("push button", "Stop repeating"); }, 10000));
    EXPECT_EQ(readJson(appDir() + "repeat_settings.json"),
              nlohmann::json::parse(R"({"intervalMs":50,"times":3})"));
    closeAndWait();
}

TEST_F(RepeatCapture, TheStripStopsAnEndlessRepeat) {
    launchConnected();
    typeIntoEditor("ver");
    ASSERT_TRUE(run->key("Up"));
    ASSERT_TRUE(run->key("ctrl+r"));
    ASSERT_TRUE(clickOn("text", "Interval (ms):")) << "the dialog did not open";
    ASSERT_TRUE(run->key("ctrl+a"));
    ASSERT_TRUE(run->type("20"));
    ASSERT_TRUE(run->key("Return"));
    ASSERT_TRUE(test::waitUntil([&] { return peer.commands().size() >= 5; }, 20000));
    ASSERT_TRUE(clickOn("push button", "Stop repeating"));
    // Stopped: the strip goes and the commands end (20 ms apart while it ran).
    qsizetype sent = -1;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const qsizetype now = peer.commands().size();
            const bool still = now == sent;
            sent = now;
            if (!still) {
                test::spinFor(300);
            }
            return still && !showing("push button", "Stop repeating");
        },
        15000))
        << "commands: " << sent;
    test::spinFor(500);
    EXPECT_EQ(peer.commands().size(), sent) << "sent after the stop";
    closeAndWait();
}

TEST_F(RepeatCapture, ARecordedStreamHoldsEveryLineInOrder) {
    constexpr qint64 kLines = 100000;
    peer.streamOn("stream", kLines);
    launchConnected();
    ASSERT_TRUE(clickOnNamed("Record"));
    ASSERT_FALSE(roleOf("Stop recording").isEmpty()) << "recording did not start";
    typeIntoEditor("stream");
    ASSERT_TRUE(test::waitUntil([&] { return peer.linesStreamed() == kLines && !peer.streaming(); },
                                120000))
        << "streamed " << peer.linesStreamed();
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const QStringList shown = receivedLines();
            return !shown.isEmpty() && shown.constLast().contains("line 100000");
        },
        60000));
    ASSERT_TRUE(clickOnNamed("Stop recording"));
    ASSERT_FALSE(roleOf("Record").isEmpty());
    const QString path = onlyCapture();
    ASSERT_FALSE(path.isEmpty()) << QDir(capturesDir()).entryList().join(" ").toStdString();
    const QByteArray captured = readFile(path);
    EXPECT_TRUE(captured.startsWith("Command: ")) << captured.left(80).toStdString();
    EXPECT_TRUE(captured.endsWith("line 100000\n"));
    expectNumberedLines(captured, kLines);
    closeAndWait();
}

TEST_F(RepeatCapture, AKilledProgramLeavesAnOrderedPrefixOfTheStream) {
    constexpr qint64 kLines = 2000000;
    peer.streamOn("stream", kLines);
    launchConnected();
    ASSERT_TRUE(clickOnNamed("Record"));
    ASSERT_FALSE(roleOf("Stop recording").isEmpty()) << "recording did not start";
    typeIntoEditor("stream");
    QString path;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            path = onlyCapture();
            return peer.linesStreamed() > 50000 && !path.isEmpty() &&
                   QFileInfo(path).size() > 100000;
        },
        120000))
        << "streamed " << peer.linesStreamed();
    ASSERT_EQ(::kill(pid_t(run->processId()), SIGKILL), 0);
    ASSERT_TRUE(run->waitForExit(30000));

    const QByteArray captured = readFile(path);
    QList<QByteArray> entries = captured.split('\n');
    // What follows the last line feed is a torn line, or nothing.
    const QByteArray torn = entries.takeLast();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(entries.first().startsWith("Command: ")) << entries.first().toStdString();
    static const QRegularExpression line(QStringLiteral("^Response: \\S+  line (\\d+)$"));
    qint64 expected = 1;
    for (qsizetype i = 1; i < entries.size(); ++i) {
        const QRegularExpressionMatch match = line.match(QString::fromLatin1(entries[i]));
        ASSERT_TRUE(match.hasMatch()) << "entry " << i << ": " << entries[i].toStdString();
        ASSERT_EQ(match.captured(1).toLongLong(), expected) << "out of order or missing";
        ++expected;
    }
    EXPECT_GT(expected, 1000);
    // A torn last line is the start of the line that came next.
    if (!torn.isEmpty()) {
        EXPECT_TRUE(torn.startsWith("Response: ") || QByteArray("Response: ").startsWith(torn))
            << torn.toStdString();
        EXPECT_LT(torn.size(), 60);
    }
}

}  // namespace
}  // namespace quillon
