#include "support/connector_fixture.h"

#include "support/tcp_peer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

// The connector over a real TCP link to a peer on loopback.
class ConnectorOverTcp : public ConnectorFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.isListening());
        apply(tcpSettings(peer.port()));
    }
    void connectToPeer() {
        connectNow();
        ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
        ASSERT_TRUE(peer.waitForClient());
    }

    TcpPeer peer;
};

TEST_F(ConnectorOverTcp, SendUnescapesAddsTheLineEndingCountsAndRecords) {
    commSettings()->txLineEnding(LineEnding::crlf);
    connectToPeer();
    send({QStringLiteral("A\\#B")});
    ASSERT_TRUE(peer.waitForReceived(5));
    EXPECT_EQ(peer.received(), QByteArray("\x41\x23\x42\x0d\x0a"));
    EXPECT_EQ(connector()->txCount(), 5);
    const RespCollection& lines = responses()->fullCollection();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.isCommandAt(0));
    EXPECT_EQ(lines.bytesAt(0), QByteArrayView("A#B"));
    EXPECT_EQ(lines.lineEndingAt(0), LineEnding::crlf);
}

TEST_F(ConnectorOverTcp, EachCodeUnitBecomesItsLowByte) {
    struct Case {
        QString line;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral("caf\u00e9"), QByteArray("caf\xe9\n")},
        {QStringLiteral("\u0141x"), QByteArray("\x41x\n")},          // U+0141 keeps 0x41
        {QStringLiteral("\u20ac"), QByteArray("\xac\n")},            // U+20AC keeps 0xAC
        {QStringLiteral("a\\b#c\\\\#"), QByteArray("a\\b#c\\#\n")},  // only "\#" changes
        {QString(), QByteArray("\n")},
    };
    commSettings()->txLineEnding(LineEnding::lf);
    connectToPeer();
    QStringList lines;
    QByteArray expected;
    for (const Case& c : cases) {
        lines.append(c.line);
        expected += c.bytes;
    }
    send(lines);
    ASSERT_TRUE(peer.waitForReceived(expected.size()));
    EXPECT_EQ(peer.received(), expected);
    EXPECT_EQ(connector()->txCount(), expected.size());
    EXPECT_EQ(responses()->fullCollection().size(), qsizetype(std::size(cases)));
}

TEST_F(ConnectorOverTcp, ConnectResetsCountersAndDisconnectKeepsThem) {
    commSettings()->txLineEnding(LineEnding::cr);
    commSettings()->rxLineEnding(LineEnding::cr);
    const QDateTime before = QDateTime::currentDateTime();
    connectToPeer();
    ASSERT_TRUE(connector()->connectedSince());
    EXPECT_GE(*connector()->connectedSince(), before);
    EXPECT_LE(*connector()->connectedSince(), QDateTime::currentDateTime());
    send({QStringLiteral("abc")});
    ASSERT_TRUE(peer.send("xy\r"));
    ASSERT_TRUE(waitUntil([&] { return connector()->rxCount() == 3; }));
    EXPECT_EQ(connector()->txCount(), 4);

    disconnectNow();
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
    EXPECT_FALSE(connector()->connectedSince());
    EXPECT_EQ(connector()->txCount(), 4);
    EXPECT_EQ(connector()->rxCount(), 3);
    ASSERT_TRUE(waitUntil([&] { return !peer.hasClient(); }));

    connectNow();
    ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    EXPECT_EQ(connector()->txCount(), 0);
    EXPECT_EQ(connector()->rxCount(), 0);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
}

TEST_F(ConnectorOverTcp, ReceivedChunksBecomeLinesWithTheirCount) {
    commSettings()->rxLineEnding(LineEnding::crlf);
    connectToPeer();
    ASSERT_TRUE(peer.send("one\r\ntw"));
    ASSERT_TRUE(waitUntil([&] { return responses()->fullCollection().size() == 1; }));
    ASSERT_TRUE(peer.send("o\r"));
    ASSERT_TRUE(peer.send("\nthr"));
    ASSERT_TRUE(waitUntil([&] { return responses()->fullCollection().size() == 2; }));
    const RespCollection& lines = responses()->fullCollection();
    EXPECT_EQ(lines.bytesAt(0), QByteArrayView("one"));
    EXPECT_EQ(lines.bytesAt(1), QByteArrayView("two"));
    EXPECT_FALSE(lines.isCommandAt(1));
    EXPECT_EQ(connector()->rxCount(), 10);
}

TEST_F(ConnectorOverTcp, SendWhileDisconnectedConnectsFirst) {
    commSettings()->txLineEnding(LineEnding::none);
    send({QStringLiteral("hi")});
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    ASSERT_TRUE(peer.waitForReceived(2));
    EXPECT_EQ(peer.received(), QByteArray("hi"));
}

TEST_F(ConnectorOverTcp, ALineSentWhileConnectingWaitsForTheLink) {
    commSettings()->txLineEnding(LineEnding::none);
    // While connecting (the button was pressed just before Enter).
    QCoro::Task<> connecting = connector()->connect();
    ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connecting);
    send({QStringLiteral("one")});
    ASSERT_TRUE(peer.waitForReceived(3));
    EXPECT_EQ(peer.received(), QByteArray("one"));
    QCoro::waitFor(std::move(connecting));
    EXPECT_EQ(peer.connectionCount(), 1);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("; ").toStdString();
}

TEST_F(ConnectorOverTcp, RefusedConnectFailsPromptlyAndSendsNothing) {
    apply(tcpSettings(closedLocalPort()));
    QElapsedTimer clock;
    clock.start();
    send({QStringLiteral("one"), QStringLiteral("two")});
    EXPECT_LT(clock.elapsed(), 900);
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
    EXPECT_EQ(messages.texts, QStringList{"Could not connect..."});
    EXPECT_EQ(connector()->txCount(), 0);
    EXPECT_EQ(responses()->fullCollection().size(), 0);
    // The attempt is over; the button offers connect again.
    EXPECT_TRUE(getPossibleAction(connector()->connectionState(), *connector()));
}

TEST_F(ConnectorOverTcp, ConnectTwiceOrDisconnectTwiceChangesNothing) {
    connectToPeer();
    const auto device = connector()->device();
    connectNow();
    EXPECT_EQ(connector()->device(), device);
    EXPECT_EQ(peer.connectionCount(), 1);
    disconnectNow();
    int* disconnecting = countState(DeviceConnectionState::disconnecting);
    disconnectNow();
    EXPECT_EQ(*disconnecting, 0);
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(ConnectorOverTcp, PeerCloseWithoutAutoReconnectDisconnects) {
    commSettings()->autoReconnect(false);
    connectToPeer();
    peer.closeClient();
    ASSERT_TRUE(waitUntil(
        [&] { return connector()->connectionState() == DeviceConnectionState::disconnected; }));
    EXPECT_EQ(messages.texts, QStringList{"Device disconnected..."});
    spinFor(300);
    EXPECT_EQ(peer.connectionCount(), 1);
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
}

TEST_F(ConnectorOverTcp, AUserWhoConnectsAndDisconnectsDuringTheDelayStaysDisconnected) {
    commSettings()->autoReconnect(true);
    commSettings()->reconnectTimeout(400);
    connectToPeer();
    peer.closeClient();
    ASSERT_TRUE(waitUntil([&] { return messages.texts.size() == 1; }));
    // Before the reconnect is due, the user connects and then disconnects.
    connectNow();
    ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    disconnectNow();
    ASSERT_EQ(peer.connectionCount(), 2);
    // Well past the delay: the program does not connect again by itself.
    spinFor(1000);
    EXPECT_EQ(peer.connectionCount(), 2);
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
}

TEST_F(ConnectorOverTcp, PeerCloseWithAutoReconnectReconnectsOnceAfterTheDelay) {
    commSettings()->autoReconnect(true);
    commSettings()->reconnectTimeout(1000);
    connectToPeer();
    peer.closeClient();
    ASSERT_TRUE(waitUntil([&] { return messages.texts.size() == 1; }));
    EXPECT_EQ(messages.texts, QStringList{"Connection lost - Trying to reconnect..."});
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
    spinFor(500);
    EXPECT_EQ(peer.connectionCount(), 1) << "reconnected before the delay";
    ASSERT_TRUE(waitUntil([&] { return peer.connectionCount() == 2; }));
    ASSERT_TRUE(waitUntil(
        [&] { return connector()->connectionState() == DeviceConnectionState::connected; }));
    spinFor(300);
    EXPECT_EQ(peer.connectionCount(), 2);
    EXPECT_EQ(messages.texts.size(), 1);
}

TEST_F(ConnectorOverTcp, AFailedReconnectIsNotRetried) {
    commSettings()->autoReconnect(true);
    commSettings()->reconnectTimeout(100);
    connectToPeer();
    int* connecting = countState(DeviceConnectionState::connecting);
    peer.stopListening();
    peer.closeClient();
    ASSERT_TRUE(waitUntil([&] { return messages.count("Could not connect...") == 1; }));
    spinFor(500);
    EXPECT_EQ(*connecting, 1);
    EXPECT_EQ(messages.texts,
              (QStringList{"Connection lost - Trying to reconnect...", "Could not connect..."}));
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
}

}  // namespace
}  // namespace quillon::test
