// The real program talking to a scripted device on 127.0.0.1: a link set up in
// the connection dialog carries a typed command with the transmit ending, and
// a device that goes away is either left alone or reconnected to, as the
// communication settings say.

#include "e2e_fixture.h"
#include "support/scripted_peer.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace quillon {
namespace {

using test::ProgramFixture;

// Points inside the 1280 x 720 window of a fresh home.
constexpr int kConnectX = 55, kConnectY = 29;        // the connect button
constexpr int kConnectionIconX = 132, kIconY = 29;   // "Connection settings", before connecting
constexpr int kEditorX = 300, kEditorY = 300;        // the command editor
constexpr int kTcpChoiceX = 488, kTcpChoiceY = 310;  // "TCP" in the connection dialog
constexpr int kExportX = 1228, kExportY = 703;       // "Export" in the status bar
constexpr int kResponseX = 1000, kResponseY = 300;   // the response window, dimmed under a dialog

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

    // The program is up with its first command file open and the editor focused.
    void launchReady() {
        test::ProgramRun& program = launch();
        ASSERT_TRUE(started);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                const auto settings = readJson(appDir() + "program_settings.json");
                return settings && settings->value("selectedFile", nlohmann::json()).is_string();
            },
            30000))
            << program.output().toStdString();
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

    void seedLink(bool autoReconnect) {
        writeFile(appDir() + "connection_settings.json",
                  QStringLiteral(R"({"connType":0,"ipAddr":"127.0.0.1","ipPort":%1,)"
                                 R"("serialPort":null,"baudrate":115200})")
                      .arg(peer.port())
                      .toUtf8());
        writeFile(appDir() + "comm_settings.json",
                  QStringLiteral(R"({"auto_reconnect":%1,"tx_line_ending":2,"rx_line_ending":2,)"
                                 R"("rx_timeout":50,"ctrl_chars":false,"recon_timeout":10,)"
                                 R"("term_emu":false})")
                      .arg(autoReconnect ? "true" : "false")
                      .toUtf8());
    }

    void connectAndWait() {
        ASSERT_TRUE(run->click(kConnectX, kConnectY));
        ASSERT_TRUE(test::waitUntil([&] { return peer.hasClient(); }, 20000))
            << "the program did not connect\n"
            << run->output().toStdString();
    }

    test::ScriptedPeer peer;
};

TEST_F(DeviceLink, CommandTypedAfterSettingUpTcpReachesTheDeviceWithItsEnding) {
    launchReady();
    // The window is painted: the response window is plain white.
    ASSERT_TRUE(test::waitUntil([&] { return !dialogShown(); }, 15000))
        << "the response window is " << pixel(kResponseX, kResponseY).toStdString();

    // Connection settings: TCP, then its two fields.
    ASSERT_TRUE(run->click(kConnectionIconX, kIconY));
    ASSERT_TRUE(test::waitUntil([&] { return dialogShown(); }, 15000))
        << "the connection dialog did not open";
    ASSERT_TRUE(run->click(kTcpChoiceX, kTcpChoiceY));
    ASSERT_TRUE(run->key("Tab"));
    ASSERT_TRUE(run->type("127.0.0.1"));
    ASSERT_TRUE(run->key("Tab"));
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
    ASSERT_TRUE(test::waitUntil([&] { return !dialogShown(); }, 15000))
        << "the connection dialog stayed open";

    connectAndWait();
    EXPECT_EQ(peer.connectionCount(), 1);

    // A command typed into the editor and sent with Enter: carriage return by default.
    ASSERT_TRUE(run->click(kEditorX, kEditorY));
    ASSERT_TRUE(run->type("ver"));
    ASSERT_TRUE(run->key("Return"));
    EXPECT_TRUE(test::waitUntil([&] { return peer.received().size() >= 4; }, 15000));
    // Nothing more follows the command.
    test::spinFor(300);
    EXPECT_EQ(peer.received(), QByteArray("ver\r"));
    EXPECT_EQ(peer.commands(), QList<QByteArray>{"ver"});
    EXPECT_EQ(peer.connectionCount(), 1);

    closeAndWait();
}

TEST_F(DeviceLink, WithoutAutoReconnectALostDeviceIsLeftAndConnectWorksAgain) {
    seedLink(/*autoReconnect=*/false);
    launchReady();
    connectAndWait();

    peer.closeClient();
    ASSERT_TRUE(test::waitUntil([&] { return !peer.hasClient(); }, 10000));
    // No attempt of its own to reach the device again.
    test::spinFor(2000);
    EXPECT_EQ(peer.connectionCount(), 1);

    // The button offers to connect again, and doing so reaches the device.
    ASSERT_TRUE(run->click(kConnectX, kConnectY));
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
    EXPECT_TRUE(test::waitUntil([&] { return peer.connectionCount() >= 2; }, 20000))
        << "no reconnect reached the device\n"
        << run->output().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return peer.hasClient(); }, 10000));

    closeAndWait();
}

TEST_F(DeviceLink, StreamedLinesAllReachTheExportInOrder) {
    constexpr qint64 kLines = 100000;
    seedLink(/*autoReconnect=*/false);
    peer.streamOn("stream", kLines);
    launchReady();
    connectAndWait();

    ASSERT_TRUE(run->click(kEditorX, kEditorY));
    ASSERT_TRUE(run->type("stream"));
    ASSERT_TRUE(run->key("Return"));
    ASSERT_TRUE(test::waitUntil([&] { return peer.linesStreamed() == kLines && !peer.streaming(); },
                                120000))
        << "streamed " << peer.linesStreamed();

    // Export into the folder the dialog opens on, until the last line is in.
    QByteArray exported;
    QStringList seen;
    const QDir folder(appDir());
    for (int attempt = 0; attempt < 5 && !exported.contains("line 100000"); ++attempt) {
        // A click the busy window lets pass is made again; a second click
        // while the dialog is up goes to a blocked window.
        QString dialog;
        for (int click = 0; click < 4 && dialog.isEmpty(); ++click) {
            ASSERT_TRUE(run->click(kExportX, kExportY));
            test::waitUntil(
                [&] {
                    QString found;
                    if (run->xdo({"search", "--onlyvisible", "--name", "^Select save location$"},
                                 &found)) {
                        dialog = found.section(QLatin1Char('\n'), 0, 0).trimmed();
                    }
                    return !dialog.isEmpty();
                },
                8000);
        }
        ASSERT_FALSE(dialog.isEmpty()) << "no folder dialog";
        // The dialog takes the keyboard; Return chooses the folder it shows.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                QString focused;
                run->xdo({"windowfocus", dialog});
                return run->xdo({"getwindowfocus"}, &focused) && focused.trimmed() == dialog;
            },
            20000))
            << "the folder dialog " << dialog.toStdString() << " did not take the focus";
        ASSERT_TRUE(run->xdo({"key", "--clearmodifiers", "Return"}));
        QString file;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                for (const QString& name : folder.entryList({"*.txt"}, QDir::Files)) {
                    if (!seen.contains(name)) {
                        file = name;
                    }
                }
                return !file.isEmpty();
            },
            60000))
            << "no export file in " << appDir().toStdString();
        seen.append(file);
        // Written in the background: wait until its size holds still.
        qint64 size = -1;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                const qint64 now = QFileInfo(folder.filePath(file)).size();
                const bool still = now > 0 && now == size;
                size = now;
                if (!still) {
                    test::spinFor(200);
                }
                return still;
            },
            60000));
        exported = readFile(folder.filePath(file));
    }

    qint64 expected = 1;
    static const QRegularExpression number(QStringLiteral("line (\\d+)"));
    for (const QByteArray& line : exported.split('\n')) {
        const QRegularExpressionMatch match = number.match(QString::fromLatin1(line));
        if (!match.hasMatch()) {
            continue;
        }
        ASSERT_EQ(match.captured(1).toLongLong(), expected) << "out of order or missing";
        ++expected;
    }
    EXPECT_EQ(expected, kLines + 1) << "lines in the export: " << expected - 1;

    closeAndWait();
}

}  // namespace
}  // namespace quillon
