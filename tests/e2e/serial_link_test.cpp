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
#include <QProcessEnvironment>
#include <QRegularExpression>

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

// Points inside the 1280 x 720 window of a fresh home.
constexpr int kConnectX = 55, kConnectY = 29;       // the connect button
constexpr int kConnectionIconX = 132, kIconY = 29;  // "Connection settings", before connecting
constexpr int kEditorX = 300, kEditorY = 300;       // the command editor
constexpr int kSerialChoiceX = 488, kSerialChoiceY = 285;  // "Serial" in the connection dialog
constexpr int kExportX = 1228, kExportY = 703;             // "Export" in the status bar
constexpr int kResponseX = 1000, kResponseY = 300;  // the response window, dimmed under a dialog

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

    // The program is up with its first command file open and the editor focused.
    void launchReady() {
        launch();
        ASSERT_TRUE(started);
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

    // The colour of one screen pixel in hexadecimal as ImageMagick writes it,
    // e.g. "#FFFFFFFFFFFF" for white at 16 bits a channel.
    QString pixel(int x, int y) {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display.name());
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("import"), {"-window", "root", "-crop",
                                              QStringLiteral("1x1+%1+%2").arg(x).arg(y), "txt:-"});
        if (!tool.waitForFinished(10000)) {
            tool.kill();
            tool.waitForFinished(2000);
            return {};
        }
        const QString text = QString::fromLatin1(tool.readAllStandardOutput());
        const qsizetype hash = text.lastIndexOf(QLatin1Char('#'));
        return hash < 0 ? QString() : text.mid(hash).section(QLatin1Char(' '), 0, 0).toUpper();
    }
    bool dialogShown() {
        const QString colour = pixel(kResponseX, kResponseY);
        static const QRegularExpression white(QStringLiteral("^#F+$"));
        return colour.size() > 1 && !white.match(colour).hasMatch();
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
        ASSERT_TRUE(run->click(kConnectX, kConnectY)) << describeRun();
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

    // Types `command` into the editor and sends it with Enter.
    void send(const QString& command) {
        ASSERT_TRUE(run->click(kEditorX, kEditorY)) << describeRun();
        ASSERT_TRUE(run->type(command));
        ASSERT_TRUE(run->key("Return"));
    }

    // Exports the responses through the status bar into the folder the dialog
    // opens on, again while the file lacks `last`; the last file's content.
    QByteArray exportUntil(const QByteArray& last) {
        QByteArray exported;
        const QDir folder(appDir());
        for (int attempt = 0; attempt < 5 && !exported.contains(last); ++attempt) {
            // A click the busy window lets pass is made again; a second click
            // while the dialog is up goes to a blocked window.
            QString dialog;
            for (int click = 0; click < 4 && dialog.isEmpty(); ++click) {
                EXPECT_TRUE(run->click(kExportX, kExportY));
                test::waitUntil(
                    [&] {
                        QString found;
                        if (run->xdo(
                                {"search", "--onlyvisible", "--name", "^Select save location$"},
                                &found)) {
                            dialog = found.section(QLatin1Char('\n'), 0, 0).trimmed();
                        }
                        return !dialog.isEmpty();
                    },
                    8000);
            }
            if (dialog.isEmpty()) {
                ADD_FAILURE() << "no folder dialog";
                return exported;
            }
            // The dialog takes the keyboard; Return chooses the folder it shows.
            const bool focused = test::waitUntil(
                [&] {
                    QString window;
                    run->xdo({"windowfocus", dialog});
                    return run->xdo({"getwindowfocus"}, &window) && window.trimmed() == dialog;
                },
                20000);
            if (!focused) {
                ADD_FAILURE() << "the folder dialog did not take the focus";
                return exported;
            }
            EXPECT_TRUE(run->xdo({"key", "--clearmodifiers", "Return"}));
            QString file;
            const bool written = test::waitUntil(
                [&] {
                    for (const QString& name : folder.entryList({"*_rx-data.txt"}, QDir::Files)) {
                        if (!_exports.contains(name)) {
                            file = name;
                        }
                    }
                    return !file.isEmpty();
                },
                60000);
            if (!written) {
                ADD_FAILURE() << "no export file in " << appDir().toStdString();
                return exported;
            }
            _exports.append(file);
            // Written atomically, but the name may show before a slow rename
            // is seen whole: wait until its size holds still.
            qint64 size = -1;
            test::waitUntil(
                [&] {
                    const qint64 now = QFileInfo(folder.filePath(file)).size();
                    const bool still = now > 0 && now == size;
                    size = now;
                    if (!still) {
                        test::spinFor(200);
                    }
                    return still;
                },
                60000);
            exported = readFile(folder.filePath(file));
        }
        return exported;
    }

    std::unique_ptr<SerialRig> rig;
    std::unique_ptr<ScriptedSerialDevice> device;
    QString programPid;

private:
    QStringList _exports;
};

TEST_F(SerialLink, CommandTypedAfterChoosingThePortInTheDialogReachesTheDeviceWithItsEnding) {
    // The device's port made between two others: whichever way the system
    // lists them, it is not the one the dialog offers first (the last listed).
    SerialRig before;
    plugDevice();
    SerialRig after;
    ASSERT_TRUE(before.error().isEmpty() && after.error().isEmpty());
    launchReady();
    ASSERT_TRUE(test::waitUntil([&] { return !dialogShown(); }, 15000))
        << "the response window is " << pixel(kResponseX, kResponseY).toStdString();

    // Connection settings: "Serial", then the port and the baud rate from the
    // lists the dialog offers, by keyboard.
    ASSERT_TRUE(run->click(kConnectionIconX, kIconY));
    ASSERT_TRUE(test::waitUntil([&] { return dialogShown(); }, 15000))
        << "the connection dialog did not open";
    ASSERT_TRUE(run->click(kSerialChoiceX, kSerialChoiceY));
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
    ASSERT_TRUE(test::waitUntil([&] { return !dialogShown(); }, 15000))
        << "the connection dialog stayed open";

    connectAndWait(B57600);
    EXPECT_EQ(portsHeldByProgram(), 1);

    // A command typed into the editor and sent with Enter: carriage return by default.
    send("ver");
    EXPECT_TRUE(test::waitUntil([&] { return device->received().size() >= 4; }, 15000));
    // Nothing more follows the command.
    test::spinFor(300);
    EXPECT_EQ(device->received(), QByteArray("ver\r"));
    EXPECT_EQ(device->commands(), QList<QByteArray>{"ver"});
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

    send("stream");
    ASSERT_TRUE(test::waitUntil(
        [&] { return device->linesStreamed() == kLines && !device->streaming(); }, 120000))
        << "streamed " << device->linesStreamed();
    ASSERT_TRUE(device->ok());

    const QByteArray exported = exportUntil("line 100000");
    qint64 expected = 1;
    static const QRegularExpression number(QStringLiteral("^Response: .*line (\\d+)$"));
    for (const QByteArray& entry : exported.split('\n')) {
        const QRegularExpressionMatch match = number.match(QString::fromLatin1(entry));
        if (!match.hasMatch()) {
            continue;
        }
        ASSERT_EQ(match.captured(1).toLongLong(), expected) << "out of order or missing";
        ++expected;
    }
    EXPECT_EQ(expected, kLines + 1) << "lines in the export: " << expected - 1;

    closeAndWait();
}

TEST_F(SerialLink, WithoutAutoReconnectAnUnpluggedDeviceIsLeftAndConnectWorksAgain) {
    plugDevice();
    seedLink(/*autoReconnect=*/false, 10);
    launchReady();
    connectAndWait();

    device->unplug();
    ASSERT_TRUE(test::waitUntil([&] { return portsHeldByProgram() == 0; }, 15000))
        << "the program kept the port of the unplugged device\n"
        << describeRun();
    ASSERT_TRUE(device->replug());
    // No attempt of its own to reach the device again. (Connect is offered
    // again only once the disconnect has finished, well within this time.)
    test::spinFor(2000);
    EXPECT_EQ(portsHeldByProgram(), 0);

    // The button offers to connect again, and doing so reaches the device.
    connectAndWait();
    send("ver");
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
    EXPECT_TRUE(test::waitUntil([&] { return configuredByProgram(*rig, B115200); }, 20000))
        << "no reconnect reached the device\n"
        << describeRun();
    // Only the new port is held; the lost one was closed.
    EXPECT_EQ(portsHeldByProgram(), 1);
    send("ver");
    EXPECT_TRUE(test::waitUntil([&] { return device->received() == "ver\r"; }, 15000))
        << device->received().toStdString();

    closeAndWait();
}

}  // namespace
}  // namespace quillon
