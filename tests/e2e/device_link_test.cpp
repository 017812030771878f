// The real program talking to a scripted device on 127.0.0.1: a link set up in
// the connection dialog carries a typed command with the transmit ending and
// its answer shows, counted; a device that goes away is either left alone or
// reconnected to, as the communication settings say. Controls are found and
// the screen read through the accessibility bus; clicks and keys are real.

#include "e2e_fixture.h"
#include "support/scripted_peer.h"

namespace quillon {
namespace {

using test::ProgramFixture;

class DeviceLink : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(peer.isListening());
        peer.answer("ver", {"V1.0"});
    }

    // The program is up and its window readable, the first command file open.
    void launchReady() {
        launch();
        ASSERT_TRUE(started);
        ASSERT_FALSE(application().isNull()) << "the window never reached the accessibility bus\n"
                                             << run->output().toStdString();
        ASSERT_FALSE(widget("text", "Command editor").isNull());
        ASSERT_FALSE(widget("label", "New file").isNull());
    }

    void seedLink(bool autoReconnect, bool terminal = false) {
        seedTcpLink(peer.port(), autoReconnect, terminal);
    }

    void connectAndWait() {
        ASSERT_TRUE(clickOn("push button", "Connect"));
        ASSERT_TRUE(test::waitUntil([&] { return peer.hasClient(); }, 20000))
            << "the program did not connect\n"
            << run->output().toStdString();
        EXPECT_FALSE(widget("filler", "Connected").isNull()) << "the status bar shows no link";
    }

    test::ScriptedPeer peer;
};

TEST_F(DeviceLink, CommandTypedAfterSettingUpTcpReachesTheDeviceAndItsAnswerShows) {
    launchReady();

    // Connection settings: TCP, then its two fields.
    ASSERT_TRUE(clickOn("push button", "Connection settings"));
    ASSERT_TRUE(clickOn("radio button", "TCP")) << "the connection dialog did not open";
    ASSERT_TRUE(clickOn("text", "IP Address/URL"));
    ASSERT_TRUE(run->key("ctrl+a"));
    ASSERT_TRUE(run->type("127.0.0.1"));
    ASSERT_TRUE(run->key("Tab"));
    ASSERT_TRUE(run->key("ctrl+a"));
    ASSERT_TRUE(run->type(QString::number(peer.port())));
    ASSERT_TRUE(run->key("Return"));
    const QString settingsPath = appDir() + "connection_settings.json";
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto s = readJson(settingsPath);
            return s && s->value("ipPort", nlohmann::json()) == peer.port();
        },
        15000))
        << "not saved: " << readFile(settingsPath).toStdString();
    const auto saved = *readJson(settingsPath);
    EXPECT_EQ(saved["connType"], 0);
    EXPECT_EQ(saved["ipAddr"], "127.0.0.1");
    ASSERT_TRUE(test::waitUntil([&] { return !showing("filler", "Connection Settings"); }, 15000))
        << "the connection dialog stayed open";
    EXPECT_FALSE(widget("label", QStringLiteral("127.0.0.1:%1").arg(peer.port())).isNull())
        << "the status bar does not name the device";

    QStringList messages;
    connectAndWait();
    EXPECT_EQ(peer.connectionCount(), 1);

    // A command typed into the editor and sent with Enter: carriage return by default.
    typeIntoEditor("ver");
    EXPECT_TRUE(test::waitUntil([&] { return peer.received().size() >= 4; }, 15000));
    // The answer on screen, and both directions counted.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const QString now = message();
            if (!now.isEmpty() && !messages.contains(now)) {
                messages.append(now);
            }
            return receivedLines().filter("V1.0").size() == 1;
        },
        15000))
        << "shown: " << receivedLines().join(" | ").toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return counters() == "Rx: 5 byte / Tx: 4 byte"; }, 15000))
        << counters().toStdString();
    // Nothing more followed the command, and nothing went wrong on the way.
    EXPECT_EQ(peer.received(), QByteArray("ver\r"));
    EXPECT_EQ(peer.commands(), QList<QByteArray>{"ver"});
    EXPECT_EQ(peer.connectionCount(), 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();

    closeAndWait();
}

TEST_F(DeviceLink, WithoutAutoReconnectALostDeviceIsLeftAndConnectWorksAgain) {
    seedLink(/*autoReconnect=*/false);
    launchReady();
    connectAndWait();

    peer.closeClient();
    EXPECT_TRUE(waitForMessage("Device disconnected...", 15000));
    ASSERT_FALSE(widget("filler", "Not connected").isNull());
    ASSERT_TRUE(test::waitUntil([&] { return !peer.hasClient(); }, 10000));
    // No attempt of its own to reach the device again.
    test::spinFor(2000);
    EXPECT_EQ(peer.connectionCount(), 1);

    // The button offers to connect again, and doing so reaches the device.
    ASSERT_FALSE(widget("push button", "Connect").isNull());
    ASSERT_TRUE(clickOn("push button", "Connect"));
    EXPECT_TRUE(test::waitUntil([&] { return peer.connectionCount() == 2; }, 20000))
        << "connecting again did not reach the device\n"
        << run->output().toStdString();

    closeAndWait();
}

TEST_F(DeviceLink, WithAutoReconnectALostDeviceIsReconnectedTo) {
    seedLink(/*autoReconnect=*/true);
    launchReady();
    connectAndWait();

    peer.closeClient();
    QStringList messages;
    EXPECT_TRUE(waitForMessage("Connection lost - Trying to reconnect...", 15000, &messages))
        << messages.join(" | ").toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return peer.connectionCount() >= 2; }, 20000))
        << "no reconnect reached the device\n"
        << run->output().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return peer.hasClient(); }, 10000));
    EXPECT_FALSE(widget("filler", "Connected").isNull());
    EXPECT_FALSE(messages.contains("Device disconnected...")) << messages.join(" | ").toStdString();

    closeAndWait();
}

TEST_F(DeviceLink, StreamedLinesAllReachTheExportInOrder) {
    constexpr qint64 kLines = 100000;
    seedLink(/*autoReconnect=*/false);
    peer.streamOn("stream", kLines);
    launchReady();
    connectAndWait();

    typeIntoEditor("stream");
    ASSERT_TRUE(test::waitUntil([&] { return peer.linesStreamed() == kLines && !peer.streaming(); },
                                120000))
        << "streamed " << peer.linesStreamed();
    // The window answers, and once the stream is in it shows the newest line last.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const QStringList shown = receivedLines();
            return !shown.isEmpty() && shown.constLast().contains("line 100000");
        },
        60000))
        << "shown: " << receivedLines().join(" | ").toStdString();

    const QByteArray exported = exportUntil("line 100000");
    expectNumberedLines(exported, kLines);

    closeAndWait();
}

TEST_F(DeviceLink, WithTerminalEmulationTheDeviceDrawsOnTheTerminal) {
    seedLink(/*autoReconnect=*/false, /*terminal=*/true);
    peer.answer("menu", {"\x1b[2J\x1b[H\x1b[1;31mREADER\x1b[0m menu", "\x1b[3;5Hchoice: 1"});
    launchReady();
    ASSERT_TRUE(showing("list", "Terminal"));
    EXPECT_FALSE(showing("list", "Received lines"));
    connectAndWait();

    typeIntoEditor("menu");
    // The escape sequences are carried out, not shown: a cleared screen, the
    // title in the first row, the prompt at row 3, column 5.
    QStringList rows;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const test::AccessibleRef terminal = reader->find(application(), "list", "Terminal");
            rows = terminal.isNull() ? QStringList() : reader->childNames(terminal);
            return rows.size() > 3 && rows[2] == "    choice: 1";
        },
        15000))
        << rows.join(" | ").toStdString();
    ASSERT_GT(rows.size(), 3);
    EXPECT_EQ(rows[0], "READER menu");
    EXPECT_EQ(rows[1], "");
    EXPECT_EQ(peer.received(), QByteArray("menu\r"));

    closeAndWait();
}

}  // namespace
}  // namespace quillon
