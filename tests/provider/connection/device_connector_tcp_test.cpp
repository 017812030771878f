/*
 * Runs the connector over TCP sockets on the local machine and checks how text becomes bytes, how
 * received bytes become lines, and how the connection state moves. Set-up applies the peer's port
 * without connecting, so a test can set line endings and reconnect behaviour first. The peer's
 * view, its received bytes and number of connections, is compared with the connector's counters,
 * recorded lines and messages. Waits that run past a reconnect delay show that no further attempt
 * follows.
 */
#include "support/connector_fixture.h"

#include "core/logging_notifier.h"
#include "support/tcp_peer.h"

#include <QElapsedTimer>

#include <spdlog/sinks/ostream_sink.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

// The connector over a real TCP link to a peer on loopback.
class ConnectorOverTcp : public ConnectorFixture {
protected:
    void SetUp() override {
        // The peer must be listening before its port is put into the settings.
        ASSERT_TRUE(peer.isListening());
        apply(tcpSettings(peer.port()));
    }
    void connectToPeer() {
        connectNow();
        ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
        // The system completes a TCP connect before the listening side accepts it, so the
        // connector may be connected while the peer has no client yet.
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
    // The record holds the unescaped text without its ending, which is kept beside it; the five
    // bytes counted above include CR LF.
    EXPECT_EQ(lines.bytesAt(0), QByteArrayView("A#B"));
    EXPECT_EQ(lines.lineEndingAt(0), LineEnding::crlf);
}

// Of each UTF-16 code unit the low eight bits are sent, so U+20AC goes out as the single byte ac.
// An empty line still sends its line ending.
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
    // All five lines go out in one call and must arrive in order: 5, 3, 2, 8 and 1 bytes, 19 in
    // all, with one record for each line.
    send(lines);
    ASSERT_TRUE(peer.waitForReceived(expected.size()));
    EXPECT_EQ(peer.received(), expected);
    EXPECT_EQ(connector()->txCount(), expected.size());
    EXPECT_EQ(responses()->fullCollection().size(), qsizetype(std::size(cases)));
}

TEST_F(ConnectorOverTcp, ConnectResetsCountersAndDisconnectKeepsThem) {
    commSettings()->txLineEnding(LineEnding::cr);
    commSettings()->rxLineEnding(LineEnding::cr);
    // Taken before the connect as the lower bound for connectedSince, which must lie between this
    // moment and the check.
    const QDateTime before = QDateTime::currentDateTime();
    connectToPeer();
    ASSERT_TRUE(connector()->connectedSince());
    EXPECT_GE(*connector()->connectedSince(), before);
    EXPECT_LE(*connector()->connectedSince(), QDateTime::currentDateTime());
    send({QStringLiteral("abc")});
    // Three bytes with the CR; the command "abc" with its CR makes the four expected in txCount.
    ASSERT_TRUE(peer.send("xy\r"));
    ASSERT_TRUE(waitUntil([&] { return connector()->rxCount() == 3; }));
    EXPECT_EQ(connector()->txCount(), 4);

    disconnectNow();
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
    EXPECT_FALSE(connector()->connectedSince());
    EXPECT_EQ(connector()->txCount(), 4);
    EXPECT_EQ(connector()->rxCount(), 3);
    // The peer has to notice the close before the next connect, so that the old client is gone by
    // then.
    ASSERT_TRUE(waitUntil([&] { return !peer.hasClient(); }));

    connectNow();
    ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    // The counters survive a disconnect, so the last session can still be read, and start from
    // zero with the next link.
    EXPECT_EQ(connector()->txCount(), 0);
    EXPECT_EQ(connector()->rxCount(), 0);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
}

TEST_F(ConnectorOverTcp, ReceivedChunksBecomeLinesWithTheirCount) {
    commSettings()->rxLineEnding(LineEnding::crlf);
    connectToPeer();
    ASSERT_TRUE(peer.send("one\r\ntw"));
    // Waiting for the first line makes sure that "tw" was taken in before its remainder is sent.
    ASSERT_TRUE(waitUntil([&] { return responses()->fullCollection().size() == 1; }));
    ASSERT_TRUE(peer.send("o\r"));
    // The CR and LF of the second line are sent separately, and "thr" has no ending yet, so it
    // must not appear as a line.
    ASSERT_TRUE(peer.send("\nthr"));
    ASSERT_TRUE(waitUntil([&] { return responses()->fullCollection().size() == 2; }));
    const RespCollection& lines = responses()->fullCollection();
    EXPECT_EQ(lines.bytesAt(0), QByteArrayView("one"));
    EXPECT_EQ(lines.bytesAt(1), QByteArrayView("two"));
    EXPECT_FALSE(lines.isCommandAt(1));
    // Counts the bytes of finished lines with their endings, five for "one" and five for "two".
    // The three of "thr" are not in it yet.
    EXPECT_EQ(connector()->rxCount(), 10);
}

TEST_F(ConnectorOverTcp, SendWhileDisconnectedConnectsFirst) {
    commSettings()->txLineEnding(LineEnding::none);
    send({QStringLiteral("hi")});
    // A send with no link brings one up by itself and then delivers the line.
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
    // One connection shows that the send joined the attempt already running and did not start its
    // own.
    EXPECT_EQ(peer.connectionCount(), 1);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("; ").toStdString();
}

TEST_F(ConnectorOverTcp, RefusedConnectFailsPromptlyAndSendsNothing) {
    // Nothing listens on this port, so the system refuses the connect instead of leaving it to
    // time out.
    const quint16 closed = closedLocalPort();
    apply(tcpSettings(closed));
    QElapsedTimer clock;
    clock.start();
    send({QStringLiteral("one"), QStringLiteral("two")});
    // The limit, in milliseconds, covers the whole send of two lines: a refusal must be reported
    // when it comes, not after a timeout.
    EXPECT_LT(clock.elapsed(), 900);
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
    // Two lines give a single message, so the second does not start another attempt after the
    // first has failed.
    EXPECT_EQ(
        messages.texts,
        QStringList{
            QStringLiteral("Could not connect... 127.0.0.1:%1: connection refused").arg(closed)});
    EXPECT_EQ(connector()->txCount(), 0);
    EXPECT_EQ(responses()->fullCollection().size(), 0);
    // The attempt is over; the button offers connect again.
    EXPECT_TRUE(getPossibleAction(connector()->connectionState(), *connector()));
}

// A loopback port whose listener takes no more connections: its one-place
// queue is held by a connection never accepted, so the system drops every
// further connection request unanswered and a connect can only time out.
class UnansweredLoopbackPort {
public:
    UnansweredLoopbackPort() {
        // Zeroed, so the port is 0 and bind lets the system pick a free one. getsockname then
        // writes the chosen port back into the same structure, which the filler's connect uses.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        socklen_t size = sizeof address;
        if (_listener < 0 || ::bind(_listener, (sockaddr*)&address, sizeof address) != 0 ||
            ::listen(_listener, 0) != 0 || ::getsockname(_listener, (sockaddr*)&address, &size)) {
            return;
        }
        _filler = ::socket(AF_INET, SOCK_STREAM, 0);
        // The connect succeeds without an accept, because the system completes it and queues it.
        // The port is stored only then, so port() returning 0 means that the set-up did not work.
        if (_filler >= 0 && ::connect(_filler, (sockaddr*)&address, sizeof address) == 0) {
            _port = ntohs(address.sin_port);
        }
    }
    ~UnansweredLoopbackPort() {
        // A descriptor still at -1 was never opened and is passed over, as after an early return
        // in the constructor.
        for (const int fd : {_filler, _listener}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    quint16 port() const { return _port; }

private:
    int _listener = -1;
    int _filler = -1;
    quint16 _port = 0;
};

// A failed TCP connect names its cause in the message bar and in the log.
// Only loopback is used: a closed port, a listener that answers nothing, and
// a name under ".invalid", which resolves nowhere (the resolver answers at
// once that it does not exist; nothing goes to any other address).
TEST_F(ConnectorOverTcp, AFailedConnectNamesItsCause) {
    std::ostringstream logText;
    auto logger = std::make_shared<spdlog::logger>(
        "test", std::make_shared<spdlog::sinks::ostream_sink_mt>(logText));
    // Replaces the logger before the first connect, so that what the connector logs can be
    // searched as text.
    registry->read(loggingProvider)->setValue(logger);
    UnansweredLoopbackPort unanswered;
    // Zero means that the full queue could not be set up, and the timeout case would have no port
    // to use.
    ASSERT_NE(unanswered.port(), 0);
    struct Case {
        QString host;
        quint16 port;
        QString cause;
    } cases[] = {
        {"127.0.0.1", closedLocalPort(), "connection refused"},
        {"127.0.0.1", unanswered.port(), "connection timed out"},
        {"quillon-test.invalid", 4001, "host name not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause.toStdString());
        messages.texts.clear();
        ConnectionSettings settings = tcpSettings(c.port);
        settings.ipAddr = c.host;
        apply(settings);
        connectNow();
        EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
        const QString link = QStringLiteral("%1:%2").arg(c.host).arg(c.port);
        EXPECT_EQ(messages.texts,
                  QStringList{QStringLiteral("Could not connect... %1: %2").arg(link, c.cause)});
        // The log text is not emptied between cases, but this search includes host, port and
        // cause, so an entry from an earlier case cannot satisfy it.
        const std::string logged = QStringLiteral("%1: %2").arg(link, c.cause).toStdString();
        EXPECT_NE(logText.str().find(logged), std::string::npos) << logText.str();
    }
}

TEST_F(ConnectorOverTcp, ConnectTwiceOrDisconnectTwiceChangesNothing) {
    connectToPeer();
    // The same device afterwards, and one connection at the peer, show that the second connect
    // kept the existing link.
    const auto device = connector()->device();
    connectNow();
    EXPECT_EQ(connector()->device(), device);
    EXPECT_EQ(peer.connectionCount(), 1);
    disconnectNow();
    // Counting starts after the first disconnect, so it covers the repeated one alone.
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
    // Gives an unwanted reconnect time to show; the peer would see it as a second connection.
    spinFor(300);
    EXPECT_EQ(peer.connectionCount(), 1);
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
}

TEST_F(ConnectorOverTcp, AUserWhoConnectsAndDisconnectsDuringTheDelayStaysDisconnected) {
    commSettings()->autoReconnect(true);
    commSettings()->reconnectTimeout(400);
    connectToPeer();
    peer.closeClient();
    // The message marks the moment the loss was noticed, from which the reconnect is pending.
    ASSERT_TRUE(waitUntil([&] { return messages.texts.size() == 1; }));
    // Before the reconnect is due, the user connects and then disconnects.
    connectNow();
    ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    disconnectNow();
    // The first link and the user's own connect make two; a third would come from the pending
    // reconnect.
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
    // During the delay the state is plain disconnected, so the user can connect by hand meanwhile.
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
    spinFor(500);
    EXPECT_EQ(peer.connectionCount(), 1) << "reconnected before the delay";
    // The peer may see the new connection before the connector has reached its connected state, so
    // the two are waited for one after the other.
    ASSERT_TRUE(waitUntil([&] { return peer.connectionCount() == 2; }));
    ASSERT_TRUE(waitUntil(
        [&] { return connector()->connectionState() == DeviceConnectionState::connected; }));
    spinFor(300);
    EXPECT_EQ(peer.connectionCount(), 2);
    // The successful reconnect adds no message of its own to the one about the loss.
    EXPECT_EQ(messages.texts.size(), 1);
}

TEST_F(ConnectorOverTcp, AFailedReconnectIsNotRetried) {
    commSettings()->autoReconnect(true);
    commSettings()->reconnectTimeout(100);
    connectToPeer();
    // Taken after the first connect, so the count of 1 below stands for the reconnect alone.
    int* connecting = countState(DeviceConnectionState::connecting);
    // Stops listening before the client is closed. In the other order the reconnect, due after
    // only 100, might still be accepted.
    peer.stopListening();
    peer.closeClient();
    const QString refused =
        QStringLiteral("Could not connect... 127.0.0.1:%1: connection refused").arg(peer.port());
    ASSERT_TRUE(waitUntil([&] { return messages.count(refused) == 1; }));
    // Five times the delay, so a second attempt would show in the counter and as another message.
    spinFor(500);
    EXPECT_EQ(*connecting, 1);
    EXPECT_EQ(messages.texts, (QStringList{"Connection lost - Trying to reconnect...", refused}));
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
}

}  // namespace
}  // namespace quillon::test
