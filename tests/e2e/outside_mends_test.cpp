// Faults a new user met from outside, each on the real program: hexadecimal
// mode sending the digits instead of the bytes, a pseudo-terminal refused, a
// TCP failure without its cause, and a command file deleted or renamed on
// disk written again behind the user's back.

#include "e2e_fixture.h"
#include "support/scripted_peer.h"
#include "support/tcp_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace quillon {
namespace {

using test::ProgramFixture;

class OutsideMends : public ProgramFixture {
protected:
    // The program is up with `arguments` and its window readable.
    void launchReady(const QStringList& arguments = {}) {
        launch(arguments);
        ASSERT_TRUE(started);
        ASSERT_FALSE(application().isNull()) << "the window never reached the accessibility bus\n"
                                             << run->output().toStdString();
        ASSERT_FALSE(widget("text", "Command editor").isNull());
    }
    QString seedCommandFile(const QString& name, const QByteArray& lines) {
        const QString path = commandDir() + name;
        writeFile(path, R"({"cmdLines":)" + lines + R"(,"scrollPosition":0.0})");
        return path;
    }
    QByteArray todaysLog() {
        QByteArray all;
        const QDir logs(appDir() + "logs");
        for (const QString& name : logs.entryList({"*.log"}, QDir::Files)) {
            all += readFile(logs.filePath(name));
        }
        return all;
    }
};

// With "Commands as Hex" on, a selection sent with Enter takes the bytes the
// pairs stand for, and pasted text that is not hexadecimal shows (and sends)
// the pairs of its bytes.
TEST_F(OutsideMends, HexModeSendsTheBytesOfThePairsEveryWay) {
    test::ScriptedPeer peer;
    ASSERT_TRUE(peer.isListening());
    seedTcpLink(peer.port());
    writeFile(appDir() + "view_settings.json", R"({"tx_hex":true})");
    const QString file = seedCommandFile(
        "hexes.json", R"([{"lineNo":1,"payload":"REV"},{"lineNo":2,"payload":"INV"}])");
    launchReady({file});
    ASSERT_TRUE(clickOn("push button", "Connect"));
    ASSERT_TRUE(test::waitUntil([&] { return peer.hasClient(); }, 20000));

    ASSERT_TRUE(clickOn("text", "Command editor"));
    ASSERT_TRUE(run->key("ctrl+a"));
    ASSERT_TRUE(run->key("Return"));
    EXPECT_TRUE(test::waitUntil([&] { return peer.received().size() >= 8; }, 15000));
    EXPECT_EQ(peer.received(), QByteArray("REV\rINV\r"));

    // "REV" copied from the filter field and pasted on a new line.
    ASSERT_TRUE(clickOn("text", "Filter"));
    ASSERT_TRUE(run->type("REV"));
    ASSERT_TRUE(run->key("ctrl+a"));
    ASSERT_TRUE(run->key("ctrl+c"));
    ASSERT_TRUE(clickOn("text", "Command editor"));
    ASSERT_TRUE(run->key("ctrl+End"));
    ASSERT_TRUE(run->key("shift+Return"));
    ASSERT_TRUE(run->key("ctrl+v"));
    ASSERT_TRUE(run->key("Return"));
    EXPECT_TRUE(test::waitUntil([&] { return peer.received().size() >= 12; }, 15000));
    EXPECT_EQ(peer.received(), QByteArray("REV\rINV\rREV\r"));

    // The same by a middle-click, which pastes the selection the filter
    // field still holds, below the last line.
    ASSERT_TRUE(run->key("ctrl+End"));
    ASSERT_TRUE(run->key("shift+Return"));
    const QRect editor = reader->extents(widget("text", "Command editor"));
    ASSERT_TRUE(editor.isValid());
    const QPoint below(editor.left() + editor.width() / 2, editor.bottom() - 5);
    ASSERT_TRUE(run->xdo(
        {"mousemove", QString::number(below.x()), QString::number(below.y()), "click", "2"}));
    ASSERT_TRUE(run->key("Return"));
    EXPECT_TRUE(test::waitUntil([&] { return peer.received().size() >= 16; }, 15000));
    EXPECT_EQ(peer.received(), QByteArray("REV\rINV\rREV\rREV\r"));
    closeAndWait();
}

// A pseudo-terminal named on the command line through a link beside the
// user's files, as socat makes one: the program opens it and a command
// reaches the other side.
TEST_F(OutsideMends, APseudoTerminalOpensAsASerialPort) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    ::tcgetattr(master, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(master, TCSANOW, &raw);
    const QString slavePath = QString::fromLocal8Bit(::ttyname(slave));
    ::close(slave);
    const QString link = home.path() + "/ttyV0";
    ASSERT_TRUE(QFile::link(slavePath, link));

    launchReady({"--serial", link, "--connect"});
    QStringList messages;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QString now = message();
            if (!now.isEmpty() && !messages.contains(now)) {
                messages.append(now);
            }
            return !widget("filler", "Connected", 200).isNull();
        },
        20000))
        << "not connected: " << messages.join(" | ").toStdString();
    typeIntoEditor("ver");
    QByteArray got;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            char buffer[64];
            pollfd ready{master, POLLIN, 0};
            while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                got.append(buffer, n);
            }
            return got.size() >= 4;
        },
        15000));
    EXPECT_EQ(got, QByteArray("ver\r"));
    closeAndWait();
    ::close(master);
}

// A refused TCP connect says why, in the message bar and in the log.
TEST_F(OutsideMends, ARefusedTcpConnectNamesTheCause) {
    const quint16 closed = test::closedLocalPort();
    seedTcpLink(closed);
    launchReady();
    ASSERT_TRUE(clickOn("push button", "Connect"));
    const QString expected =
        QStringLiteral("Could not connect... 127.0.0.1:%1: connection refused").arg(closed);
    QStringList seen;
    EXPECT_TRUE(waitForMessage(expected, 15000, &seen)) << seen.join(" | ").toStdString();
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return todaysLog().contains(
                QStringLiteral("127.0.0.1:%1: connection refused").arg(closed).toUtf8());
        },
        15000))
        << todaysLog().toStdString();
    closeAndWait();
}

// A command file deleted on disk while open: said, its tab marked, and not
// written again by closing the window.
TEST_F(OutsideMends, ADeletedCommandFileIsMarkedAndNotWrittenAgain) {
    const QString path = seedCommandFile("mine.json", R"([{"lineNo":1,"payload":"AT"}])");
    launchReady({path});
    ASSERT_FALSE(widget("page tab", "mine").isNull());
    ASSERT_TRUE(QFile::remove(path));
    QStringList seen;
    EXPECT_TRUE(waitForMessage(
        "mine.json was deleted on disk: it stays open and is written again only when you save it",
        15000, &seen))
        << seen.join(" | ").toStdString();
    EXPECT_FALSE(widget("page tab", "mine, deleted on disk").isNull());
    closeAndWait();
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A command file renamed on disk is followed: the tab takes the new name and
// the old one is not written again.
TEST_F(OutsideMends, ARenamedCommandFileIsFollowed) {
    const QString path = seedCommandFile("mine.json", R"([{"lineNo":1,"payload":"AT"}])");
    launchReady({path});
    ASSERT_FALSE(widget("page tab", "mine").isNull());
    const QString renamed = commandDir() + "renamed.json";
    ASSERT_TRUE(QFile::rename(path, renamed));
    QStringList seen;
    EXPECT_TRUE(waitForMessage("mine.json was renamed to renamed.json on disk: its tab follows it",
                               15000, &seen))
        << seen.join(" | ").toStdString();
    EXPECT_FALSE(widget("page tab", "renamed").isNull());
    ASSERT_TRUE(clickOn("text", "Command editor"));
    ASSERT_TRUE(run->key("ctrl+End"));
    ASSERT_TRUE(run->type("Z"));
    closeAndWait();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(readFile(renamed).contains("ATZ")) << readFile(renamed).toStdString();
}

}  // namespace
}  // namespace quillon
