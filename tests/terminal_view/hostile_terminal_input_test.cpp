#include "terminal_view_fixture.h"

#include "model/connection_settings.h"
#include "provider/device_connector.h"
#include "support/recording_host.h"
#include "support/tcp_peer.h"

#include <QCoro/QCoroTask>

namespace quillon {
namespace {

using test::waitUntil;

// The terminal view showing what a device on a loopback TCP link sends.
class HostileTerminalInput : public test::TerminalViewFixture {
protected:
    HostileTerminalInput() {
        registry.read(snackBarProvider)->value()->host = &messages;
        auto settings = std::make_shared<ConnectionSettings>();
        settings->connType = ConnectionType::tcp;
        settings->ipAddr = QStringLiteral("127.0.0.1");
        settings->ipPort = peer.port();
        QCoro::waitFor(connector()->setConnectionSettings(settings, false));
        QCoro::waitFor(connector()->connect());
    }
    ~HostileTerminalInput() override {
        QCoro::waitFor(connector()->disconnect());
        host.reset();
    }
    DeviceConnector* connector() { return registry.read(connectionProvider); }

    test::TcpPeer peer;
    test::RecordingHost messages;
};

TEST_F(HostileTerminalInput, SixteenSeparatorsArriveAndTheViewGoesOn) {
    ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    ASSERT_TRUE(peer.waitForClient());
    // ESC [, sixteen separators, m: what crashed libvterm.
    const QByteArray crash("\x1b[;;;;;;;;;;;;;;;;m", 19);
    ASSERT_TRUE(peer.send("tag " + crash + "read\r\n"));
    ASSERT_TRUE(waitShown(0, "tag read"));

    // Longer ones, one split across two sends, an endless title, and then
    // ordinary sequences still act.
    ASSERT_TRUE(peer.send("\x1b[1" + QByteArray(30, ';')));
    ASSERT_TRUE(peer.send(QByteArray(30, ':') + "H\x1b]0;" + QByteArray(1 << 20, 't') + "\x07"));
    ASSERT_TRUE(peer.send("\x1b[31mnext\r\n"));
    ASSERT_TRUE(waitShown(1, "next"));
    EXPECT_EQ(model().cell(1, 0).fg.kind, TerminalColor::Kind::indexed);
    EXPECT_EQ(model().cell(1, 0).fg.index, 1);
    EXPECT_EQ(view->visibleLineText(0), "tag read");
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
}

}  // namespace
}  // namespace quillon
