// The real program talking to a scripted device over a serial port of the
// pseudo-terminal rig, through the real libserialport: a port chosen in the
// connection dialog carries a typed command with the transmit ending, a long
// stream reaches the export whole, and a device that goes away is either left
// or reconnected to, as the communication settings say. The program is a
// child of the test, so it runs inside the rig's private mount namespace and
// with its modem-line shim preloaded, both inherited from the test.

#include "e2e_fixture.h"
#include "support/scripted_serial_device.h"
#include "support/serial_rig.h"

#include <QDir>
#include <QProcess>

#include <algorithm>
#include <memory>
#include <optional>

#include <termios.h>
#include <unistd.h>

namespace quillon {
namespace {

using test::ProgramFixture;
using test::ScriptedSerialDevice;
using test::SerialRig;

class SerialLink : public ProgramFixture {
protected:
    void SetUp() override {
        if (const QString why = SerialRig::unavailableReason(); !why.isEmpty()) {
            GTEST_SKIP() << why.toStdString();
        }
        ProgramFixture::SetUp();
    }
    void TearDown() override {
        // The program goes before the port it may hold.
        run.reset();
        device.reset();
        rig.reset();
    }

    // A port with the scripted device on its far end.
    void plugDevice() {
        rig = std::make_unique<SerialRig>();
        ASSERT_TRUE(rig->error().isEmpty()) << rig->error().toStdString();
        device = std::make_unique<ScriptedSerialDevice>(*rig);
        device->answer("ver", {"V1.0"});
    }

    // The program is up and its window readable, the first command file open.
    void launchReady() {
        launch();
        ASSERT_TRUE(started);
        ASSERT_FALSE(application().isNull()) << "the window never reached the accessibility bus\n"
                                             << describeRun();
        ASSERT_FALSE(widget("text", "Command editor").isNull());
        ASSERT_TRUE(test::waitUntil(
            [&] {
                const auto settings = readJson(appDir() + "program_settings.json");
                return settings && settings->value("selectedFile", nlohmann::json()).is_string();
            },
            30000))
            << describeRun();
        QString pid;
        ASSERT_TRUE(run->xdo({"getwindowpid", run->window()}, &pid));
        programPid = pid.trimmed();
        ASSERT_FALSE(programPid.isEmpty());
        // The rig reaches the program only through what a child inherits: the
        // mount namespace and the preloaded shim.
        const QString proc = QStringLiteral("/proc/%1/").arg(programPid);
        ASSERT_EQ(linkTarget(proc + "ns/mnt"), linkTarget("/proc/self/ns/mnt"));
        const QList<QByteArray> environment = readFile(proc + "environ").split('\0');
        const auto preload =
            std::find_if(environment.begin(), environment.end(),
                         [](const QByteArray& v) { return v.startsWith("LD_PRELOAD="); });
        ASSERT_NE(preload, environment.end());
        ASSERT_EQ(*preload, "LD_PRELOAD=" + qgetenv("LD_PRELOAD"));
        ASSERT_TRUE(preload->contains("quillon_serial_rig_preload")) << preload->toStdString();
    }

    static QByteArray linkTarget(const QString& path) {
        char target[512] = {};
        const ssize_t n = ::readlink(path.toLocal8Bit().constData(), target, sizeof target - 1);
        return n > 0 ? QByteArray(target, n) : QByteArray();
    }

    // How many pseudo-terminals (the rig's ports, nothing else here) the
    // program has open, including ports whose device has gone; -1 once it has ended.
    int portsHeldByProgram() const {
        if (!run->isRunning()) {
            return -1;
        }
        int count = 0;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(programPid));
        for (const QString& entry : fds.entryList(QDir::Files | QDir::System)) {
            if (linkTarget(fds.filePath(entry)).startsWith("/dev/pts/")) {
                ++count;
            }
        }
        return count;
    }
    // The program holds a port and has set `port` to `speed` (the rig starts
    // each port at 9600 baud; a pseudo-terminal keeps 8 data bits whatever is asked).
    bool configuredByProgram(const SerialRig& port, speed_t speed) const {
        const std::optional<termios> line = port.lineSettings();
        return portsHeldByProgram() > 0 && line && ::cfgetospeed(&*line) == speed;
    }

    void seedLink(bool autoReconnect, int reconnectMs) {
        writeFile(appDir() + "connection_settings.json",
                  QStringLiteral(R"({"connType":1,"ipAddr":null,"ipPort":null,)"
                                 R"("serialPort":"%1","baudrate":115200})")
                      .arg(rig->portName())
                      .toUtf8());
        writeFile(appDir() + "comm_settings.json",
                  QStringLiteral(R"({"auto_reconnect":%1,"tx_line_ending":2,"rx_line_ending":2,)"
                                 R"("rx_timeout":50,"ctrl_chars":false,"recon_timeout":%2,)"
                                 R"("term_emu":false})")
                      .arg(autoReconnect ? "true" : "false")
                      .arg(reconnectMs)
                      .toUtf8());
    }

    void connectAndWait(speed_t speed = B115200) {
        ASSERT_TRUE(clickOn("push button", "Connect")) << describeRun();
        ASSERT_TRUE(test::waitUntil([&] { return configuredByProgram(*rig, speed); }, 20000))
            << "the program did not open and set up " << rig->portName().toStdString() << "\n"
            << describeRun();
    }

    // What the program printed, and how it ended if it did.
    std::string describeRun() {
        std::string text = run->output().toStdString();
        if (!run->isRunning()) {
            // After a crash the code is the signal; 15 (SIGTERM) comes from outside.
            text += run->exitStatus() == QProcess::CrashExit ? "\n[the program ended by signal "
                                                             : "\n[the program ended with code ";
            text += std::to_string(run->exitCode()) + "]";
        }
        return text;
    }

    std::unique_ptr<SerialRig> rig;
    std::unique_ptr<ScriptedSerialDevice> device;
    QString programPid;
};

TEST_F(SerialLink, CommandTypedAfterChoosingThePortInTheDialogReachesTheDeviceWithItsEnding) {
    // The device's port made between two others: whichever way the system
    // lists them, it is not the one the dialog offers first (the last listed).
    SerialRig before;
    plugDevice();
    SerialRig after;
    ASSERT_TRUE(before.error().isEmpty() && after.error().isEmpty());
    launchReady();

    // Connection settings: "Serial", then the port and the baud rate from the
    // lists the dialog offers, by keyboard.
    ASSERT_TRUE(clickOn("push button", "Connection settings"));
    ASSERT_TRUE(clickOn("radio button", "Serial")) << "the connection dialog did not open";
    // The port list: its middle entry, in the system's listing order or the
    // reverse. Keys rather than typing the name, whose search forgets what
    // was typed when a busy machine leaves a gap between two keys.
    ASSERT_TRUE(run->key("Tab"));
    ASSERT_TRUE(run->key("Home"));
    ASSERT_TRUE(run->key("Down"));
    ASSERT_TRUE(run->key("Tab"));  // "Scan Ports"
    ASSERT_TRUE(run->key("Tab"));  // the baud rates
    ASSERT_TRUE(run->type("57600"));
    ASSERT_TRUE(run->key("Return"));
    const QString settingsPath = appDir() + "connection_settings.json";
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto s = readJson(settingsPath);
            return s && s->value("connType", -1) == 1;
        },
        15000))
        << "not saved: " << readFile(settingsPath).toStdString();
    const auto saved = *readJson(settingsPath);
    EXPECT_EQ(saved["serialPort"], rig->portName().toStdString());
    EXPECT_EQ(saved["baudrate"], 57600);
    ASSERT_TRUE(test::waitUntil([&] { return !showing("radio button", "Serial"); }, 15000))
        << "the connection dialog stayed open";
    EXPECT_FALSE(widget("label", rig->portName()).isNull())
        << "the status bar does not name the port";

    connectAndWait(B57600);
    EXPECT_EQ(portsHeldByProgram(), 1);

    // A command typed into the editor and sent with Enter: carriage return by default.
    typeIntoEditor("ver");
    EXPECT_TRUE(test::waitUntil([&] { return device->received().size() >= 4; }, 15000));
    // Nothing more follows the command.
    test::spinFor(300);
    EXPECT_EQ(device->received(), QByteArray("ver\r"));
    EXPECT_EQ(device->commands(), QList<QByteArray>{"ver"});
    // The answer on screen, and both directions counted.
    EXPECT_TRUE(test::waitUntil([&] { return receivedLines().filter("V1.0").size() == 1; }, 15000))
        << "shown: " << receivedLines().join(" | ").toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return counters() == "Rx: 5 byte / Tx: 4 byte"; }, 15000))
        << counters().toStdString();
    // The other ports were left alone, as the rig set them up.
    for (SerialRig* other : {&before, &after}) {
        EXPECT_TRUE(other->received().isEmpty()) << other->portName().toStdString();
        const std::optional<termios> line = other->lineSettings();
        ASSERT_TRUE(line);
        EXPECT_EQ(::cfgetospeed(&*line), speed_t(B9600)) << other->portName().toStdString();
    }

    // The device's answer is recorded: it is in the export after the command.
    const QByteArray exported = exportUntil("V1.0");
    const QList<QByteArray> entries = exported.split('\n');
    ASSERT_EQ(entries.size(), 2) << exported.toStdString();
    EXPECT_TRUE(entries[0].startsWith("Command: ")) << exported.toStdString();
    EXPECT_TRUE(entries[0].endsWith("ver")) << exported.toStdString();
    EXPECT_TRUE(entries[1].startsWith("Response: ")) << exported.toStdString();
    EXPECT_TRUE(entries[1].endsWith("V1.0")) << exported.toStdString();

    closeAndWait();
}

TEST_F(SerialLink, StreamedLinesAllReachTheExportInOrder) {
    constexpr qint64 kLines = 100000;
    plugDevice();
    seedLink(/*autoReconnect=*/false, 10);
    device->streamOn("stream", kLines);
    launchReady();
    connectAndWait();

    typeIntoEditor("stream");
    ASSERT_TRUE(test::waitUntil(
        [&] { return device->linesStreamed() == kLines && !device->streaming(); }, 120000))
        << "streamed " << device->linesStreamed();
    ASSERT_TRUE(device->ok());

    const QByteArray exported = exportUntil("line 100000");
    expectNumberedLines(exported, kLines);

    closeAndWait();
}

TEST_F(SerialLink, WithoutAutoReconnectAnUnpluggedDeviceIsLeftAndConnectWorksAgain) {
    plugDevice();
    seedLink(/*autoReconnect=*/false, 10);
    launchReady();
    connectAndWait();

    device->unplug();
    EXPECT_TRUE(waitForMessage("Device disconnected...", 15000));
    ASSERT_TRUE(test::waitUntil([&] { return portsHeldByProgram() == 0; }, 15000))
        << "the program kept the port of the unplugged device\n"
        << describeRun();
    EXPECT_FALSE(widget("filler", "Not connected").isNull());
    ASSERT_TRUE(device->replug());
    // No attempt of its own to reach the device again. (Connect is offered
    // again only once the disconnect has finished, well within this time.)
    test::spinFor(2000);
    EXPECT_EQ(portsHeldByProgram(), 0);

    // The button offers to connect again, and doing so reaches the device.
    connectAndWait();
    typeIntoEditor("ver");
    EXPECT_TRUE(test::waitUntil([&] { return device->received() == "ver\r"; }, 15000))
        << device->received().toStdString();

    closeAndWait();
}

TEST_F(SerialLink, WithAutoReconnectARepluggedDeviceIsReconnectedTo) {
    plugDevice();
    // Long enough for the device to be back before the one attempt is made.
    seedLink(/*autoReconnect=*/true, 1000);
    launchReady();
    connectAndWait();

    device->unplug();
    ASSERT_TRUE(device->replug());
    QStringList messages;
    EXPECT_TRUE(waitForMessage("Connection lost - Trying to reconnect...", 15000, &messages))
        << messages.join(" | ").toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return configuredByProgram(*rig, B115200); }, 20000))
        << "no reconnect reached the device\n"
        << describeRun();
    // Only the new port is held; the lost one was closed.
    EXPECT_EQ(portsHeldByProgram(), 1);
    typeIntoEditor("ver");
    EXPECT_TRUE(test::waitUntil([&] { return device->received() == "ver\r"; }, 15000))
        << device->received().toStdString();

    closeAndWait();
}

}  // namespace
}  // namespace quillon
