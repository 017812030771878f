/*
 * Drives a GenericDevice over a TcpInterface to a loopback TcpPeer and checks what comes back
 * through the three callbacks handed to its connect: errors, events and raw bytes. Events are
 * expected in a later turn of the event loop, so the tests wait for them with waitUntil before
 * comparing. Tests that need the far end of the link also wait for the peer to see its client
 * first.
 */
#include "device/generic_device.h"
#include "core/logging_notifier.h"
#include "device/comm/tcp_interface.h"
#include "support/tcp_peer.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quillon::test {
namespace {

// A device over a real TCP link to a peer on loopback, recording its callbacks.
class GenericDeviceTest : public ::testing::Test {
protected:
    GenericDeviceTest()
        : link(std::make_shared<TcpInterface>(
              TcpSettings(QStringLiteral("127.0.0.1"), peer.port()))),
          device(link, makeConsoleLogger("device-test")) {}

    bool connect() {
        // waitFor runs the event loop until the connect task ends. The chunk arrives as a view, so
        // its bytes are copied into data.
        return QCoro::waitFor(device.connect(
            [this](const std::exception& e, const QString&) { errors.append(e.what()); },
            [this](OrvantaEvent event) { events.push_back(event); },
            [this](QByteArrayView chunk) { data.append(chunk); }));
    }

    // Must stay ahead of link: members are initialised in declaration order, and link's
    // initialiser reads peer.port().
    TcpPeer peer;
    std::shared_ptr<TcpInterface> link;
    GenericDevice device;
    std::vector<OrvantaEvent> events;
    QByteArray data;
    QStringList errors;
};

TEST(OrvantaEvent, TextForm) {
    EXPECT_EQ(toString(OrvantaEvent::connectEvent), QStringLiteral("OrvantaEvent.connectEvent"));
    EXPECT_EQ(toString(OrvantaEvent::disconnectEvent),
              QStringLiteral("OrvantaEvent.disconnectEvent"));
    EXPECT_EQ(toString(OrvantaEvent::finishedEvent), QStringLiteral("OrvantaEvent.finishedEvent"));
}

TEST_F(GenericDeviceTest, ConnectEventArrivesInALaterTurn) {
    // Looks at the events right where connect returns, before the loop turns.
    auto connectAndLook = [this]() -> QCoro::Task<int> {
        // Bound outside the co_await: GCC 12 may destroy temporaries in one twice.
        QCoro::Task<bool> attempt = device.connect(
            [](const std::exception&, const QString&) {},
            [this](OrvantaEvent event) { events.push_back(event); }, [](QByteArrayView) {});
        const bool connected = co_await std::move(attempt);
        // A failed connect gives -1, so it cannot pass for the expected count of 0 events.
        co_return connected ? int(events.size()) : -1;
    };
    EXPECT_EQ(QCoro::waitFor(connectAndLook()), 0);
    ASSERT_TRUE(waitUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<OrvantaEvent>{OrvantaEvent::connectEvent});
}

TEST_F(GenericDeviceTest, ErrorsRaiseDisconnectEventsInOrder) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
    device.handleError(QStringLiteral("first"));
    device.handleError(QStringLiteral("second"));
    // No loop turn has run since the two errors, so only the connect event is recorded here.
    EXPECT_EQ(events.size(), 1u) << "events must wait for a later turn of the loop";
    ASSERT_TRUE(waitUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events,
              (std::vector<OrvantaEvent>{OrvantaEvent::connectEvent, OrvantaEvent::disconnectEvent,
                                         OrvantaEvent::disconnectEvent}));
}

TEST_F(GenericDeviceTest, DataIsPassedOnUnchangedAndInOrder) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(peer.waitForClient());
    QByteArray expected;
    for (int i = 0; i < 200; ++i) {
        // The explicit length 4 keeps the leading zero byte, where a plain C string would end.
        // Piece 7 is five bytes: the digit 7, then 00 ff 0d 0a. The number makes a lost or swapped
        // piece show up.
        const QByteArray piece = QByteArray::number(i) + QByteArray("\x00\xff\r\n", 4);
        expected += piece;
        ASSERT_TRUE(peer.send(piece));
    }
    // Surplus bytes also end this wait, and then fail the comparison below.
    ASSERT_TRUE(waitUntil([&] { return data.size() >= expected.size(); }));
    EXPECT_EQ(data, expected);
}

TEST_F(GenericDeviceTest, PeerCloseIsALostLink) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(peer.waitForClient());
    peer.closeClient();
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events.back(), OrvantaEvent::disconnectEvent);
    // Lets the loop run on, so that a second disconnect event for the same close would be caught.
    spinFor(100);
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(GenericDeviceTest, SendsUntilDisconnected) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(peer.waitForClient());
    EXPECT_TRUE(device.sendRawCmd("ping\n"));
    // Five is the length of "ping" with its newline.
    ASSERT_TRUE(peer.waitForReceived(5));
    QCoro::waitFor(device.disconnect());
    EXPECT_FALSE(device.sendRawCmd("ping\n"));
}

TEST_F(GenericDeviceTest, RefusedConnectRaisesNothing) {
    // The link took its port number in the fixture's constructor, so it still aims at the port
    // that now stops listening.
    peer.stopListening();
    EXPECT_FALSE(connect());
    spinFor(50);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(errors.size(), 1);
}

}  // namespace
}  // namespace quillon::test
