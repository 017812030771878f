/*
 * Runs the terminal view against a TCP peer on the loopback interface, so that bytes pass through
 * the real connector, the model and the view. The fixture connects in its constructor; a test then
 * waits for the peer to see its client before sending, and reads the result from the visible rows,
 * the peer's received bytes or the connector's counters. The cases cover typed keys, a
 * ten-megabyte stream and overlong escape sequences.
 */
#include "terminal_view_fixture.h"

#include "model/connection_settings.h"
#include "provider/device_connector.h"
#include "support/recording_host.h"
#include "support/tcp_peer.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>

namespace quillon {
namespace {

using test::waitUntil;

// The terminal view with a device on a loopback TCP link.
class TerminalOverTcp : public test::TerminalViewFixture {
protected:
    // The peer is a member and so exists before this body runs, which lets the settings take its
    // port. Waiting on both tasks means a test body starts with the connection attempt finished.
    TerminalOverTcp() {
        registry.read(snackBarProvider)->value()->host = &messages;
        registry.read(commSettingProvider)->txLineEnding(LineEnding::crlf);
        auto settings = std::make_shared<ConnectionSettings>();
        settings->connType = ConnectionType::tcp;
        settings->ipAddr = QStringLiteral("127.0.0.1");
        settings->ipPort = peer.port();
        QCoro::waitFor(connector()->setConnectionSettings(settings, false));
        QCoro::waitFor(connector()->connect());
    }
    // Members of this class are destroyed before the base destructor runs, so the link is closed
    // and the view deleted here, while the peer and the message host still exist. The base's own
    // reset then finds an empty pointer.
    ~TerminalOverTcp() override {
        QCoro::waitFor(connector()->disconnect());
        host.reset();
    }
    DeviceConnector* connector() { return registry.read(connectionProvider); }

    test::TcpPeer peer;
    test::RecordingHost messages;
};

TEST_F(TerminalOverTcp, KeysTypedIntoTheViewSendNothing) {
    ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    ASSERT_TRUE(peer.waitForClient());
    ASSERT_TRUE(peer.send("ready> "));
    ASSERT_TRUE(waitShown(0, "ready>"));

    host->activateWindow();
    view->setFocus();
    ASSERT_TRUE(waitUntil([&] { return view->hasFocus(); }));
    QTest::keyClicks(view, "read tag");
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(view, Qt::Key_Space);
    // The prompt was received and shown, yet both counters are expected to stay at 0: output that
    // goes to the terminal is not counted in rxCount.
    EXPECT_EQ(connector()->txCount(), 0);
    EXPECT_EQ(connector()->rxCount(), 0);
    EXPECT_EQ(view->visibleLineText(0), "ready>");

    // A command sent now arrives alone: nothing typed went ahead of it.
    QCoro::waitFor(connector()->sendCommand({QStringLiteral("ping")}));
    // Six bytes are the four of the command and the CR LF that the fixture chose as line ending.
    ASSERT_TRUE(peer.waitForReceived(6));
    EXPECT_EQ(peer.received(), "ping\r\n");
    EXPECT_EQ(connector()->txCount(), 6);
    EXPECT_EQ(connector()->rxCount(), 0);
}

// What a device's progress display sends: colours, cursor moves, erasing.
QByteArray progressStream(qsizetype total) {
    // Whole records are appended until the size is reached, so the result may run slightly past
    // the total; the extra 256 bytes reserved cover that. At 45 percent the bar has 9 marks and 11
    // spaces, always 20 cells together.
    QByteArray out;
    out.reserve(total + 256);
    for (int i = 0; out.size() < total; ++i) {
        const int percent = i % 101;
        out += "\x1b[2K\r\x1b[1;32m[" + QByteArray(percent / 5, '#') +
               QByteArray(20 - percent / 5, ' ') + "]\x1b[0m " + QByteArray::number(percent) +
               "% \x1b[38;5;208mtag " + QByteArray::number(i, 16).rightJustified(8, '0') +
               "\x1b[0m";
        if (percent == 100) {
            out += "\r\n\x1b[31mdone\x1b[0m block " + QByteArray::number(i) + "\r\n";
        }
    }
    return out;
}

TEST_F(TerminalOverTcp, TenMegabytesArriveInAFewRepaintsPerFrame) {
    ASSERT_TRUE(peer.waitForClient());
    const QByteArray stream = progressStream(10 << 20);
    test::PaintCounter paints(view->viewport());
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(peer.send(stream + "\x1b[2J\x1b[Hfinished"));
    ASSERT_TRUE(waitUntil([&] { return view->visibleLineText(0) == "finished"; }, 120000));
    // The paint limit grows with the time taken: a run of 2 seconds may paint 122 times, so a slow
    // machine does not fail for being slow.
    const double seconds = clock.elapsed() / 1000.0;
    EXPECT_GE(paints.count, 1);
    // At most one repaint per 17 ms, plus the one that shows the end.
    EXPECT_LE(paints.count, 60 * seconds + 2) << paints.count << " paints in " << seconds << " s";
    EXPECT_EQ(connector()->rxCount(), 0);
}

TEST_F(TerminalOverTcp, SixteenSeparatorsArriveAndTheViewGoesOn) {
    ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    ASSERT_TRUE(peer.waitForClient());
    // ESC [, sixteen separators, m: what crashed libvterm.
    const QByteArray crash("\x1b[;;;;;;;;;;;;;;;;m", 19);
    // The 19 bytes are ESC and the bracket, sixteen separators and the final letter. They draw
    // nothing, so the words on both sides join into one line.
    ASSERT_TRUE(peer.send("tag " + crash + "read\r\n"));
    ASSERT_TRUE(waitShown(0, "tag read"));

    // Longer ones, one split across two sends, an endless title, and then
    // ordinary sequences still act.
    ASSERT_TRUE(peer.send("\x1b[1" + QByteArray(30, ';')));
    // Completes the sequence left open by the send before it, then adds a title of 1 << 20 bytes
    // closed by BEL.
    ASSERT_TRUE(peer.send(QByteArray(30, ':') + "H\x1b]0;" + QByteArray(1 << 20, 't') + "\x07"));
    ASSERT_TRUE(peer.send("\x1b[31mnext\r\n"));
    ASSERT_TRUE(waitShown(1, "next"));
    EXPECT_EQ(model().cell(1, 0).fg.kind, TerminalColor::Kind::indexed);
    // Foreground codes 30 to 37 map to indices 0 to 7, so 31 gives 1.
    EXPECT_EQ(model().cell(1, 0).fg.index, 1);
    EXPECT_EQ(view->visibleLineText(0), "tag read");
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
}

}  // namespace
}  // namespace quillon
