#include "device/comm/tcp_interface.h"
#include "device/comm/serial_port_error.h"
#include "support/tcp_peer.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <functional>

namespace quillon::test {
namespace {

struct ErrorLog {
    ConnectionErrorCallback callback() {
        return [this](const std::exception& error, const QString&) { texts.append(error.what()); };
    }
    QStringList texts;
};

TEST(TcpInterface, ConnectsWritesAndReceivesRawBytes) {
    TcpPeer peer;
    ASSERT_TRUE(peer.isListening());
    TcpInterface link(TcpSettings(QStringLiteral("127.0.0.1"), peer.port()));
    QSignalSpy data(&link, &CommInterface::rxData);
    ErrorLog errors;
    EXPECT_FALSE(link.isConnected());
    ASSERT_TRUE(QCoro::waitFor(link.connect(errors.callback())));
    EXPECT_TRUE(link.isConnected());
    link.listen();
    ASSERT_TRUE(peer.waitForClient());

    const QByteArray bytes("\x00\x01\xff\r\n", 5);
    EXPECT_TRUE(link.write(bytes));
    ASSERT_TRUE(peer.waitForReceived(bytes.size()));
    EXPECT_EQ(peer.received(), bytes);

    ASSERT_TRUE(peer.send(QByteArray("\xfe\x80 ok\r", 6)));
    QByteArray got;
    ASSERT_TRUE(waitUntil([&] {
        while (!data.isEmpty())
            got += data.takeFirst().at(0).toByteArray();
        return got.size() >= 6;
    }));
    EXPECT_EQ(got, QByteArray("\xfe\x80 ok\r", 6));
    // A second connect keeps the socket it has.
    EXPECT_TRUE(QCoro::waitFor(link.connect(errors.callback())));
    EXPECT_EQ(peer.connectionCount(), 1);

    QCoro::waitFor(link.disconnect());
    EXPECT_FALSE(link.isConnected());
    EXPECT_FALSE(link.write("x"));
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('|').toStdString();
}

TEST(TcpInterface, RefusedConnectAnswersFalsePromptlyAndReportsTheError) {
    TcpInterface link(TcpSettings(QStringLiteral("127.0.0.1"), closedLocalPort()));
    ErrorLog errors;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(QCoro::waitFor(link.connect(errors.callback())));
    // Well before the 1000 ms time-out: a refusal is not waited out.
    EXPECT_LT(clock.elapsed(), 900);
    EXPECT_FALSE(link.isConnected());
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_FALSE(link.write("x"));
}

// A peer that goes away must not leave a link that swallows every write.
TEST(TcpInterface, RemoteCloseEndsTheStreamWithOneErrorAfterTheLastData) {
    TcpPeer peer;
    TcpInterface link(TcpSettings(QStringLiteral("127.0.0.1"), peer.port()));
    ErrorLog errors;
    ASSERT_TRUE(QCoro::waitFor(link.connect(errors.callback())));
    link.listen();
    ASSERT_TRUE(peer.waitForClient());
    QStringList order;
    QObject::connect(&link, &CommInterface::rxData, [&](const QByteArray& chunk) {
        order.append(QStringLiteral("data:") + QString::fromLatin1(chunk));
    });
    QObject::connect(&link, &CommInterface::rxError,
                     [&](const QString&) { order.append(QStringLiteral("error")); });
    ASSERT_TRUE(peer.send("last words"));
    peer.closeClient();
    ASSERT_TRUE(waitUntil([&] { return order.contains(QStringLiteral("error")); }));
    spinFor(100);
    QString data;
    for (const QString& entry : order) {
        if (entry.startsWith(QStringLiteral("data:")))
            data += entry.mid(5);
    }
    EXPECT_EQ(data, QStringLiteral("last words"));
    EXPECT_EQ(order.count(QStringLiteral("error")), 1);
    EXPECT_EQ(order.last(), QStringLiteral("error"));
    // Still held until disconnect, but writes are refused, not swallowed.
    EXPECT_TRUE(link.isConnected());
    EXPECT_FALSE(link.write("anyone?"));
    QCoro::waitFor(link.disconnect());
    EXPECT_FALSE(link.isConnected());
}

TEST(TcpInterface, OwnDisconnectIsNotALostLink) {
    TcpPeer peer;
    TcpInterface link(TcpSettings(QStringLiteral("127.0.0.1"), peer.port()));
    QSignalSpy lost(&link, &CommInterface::rxError);
    ErrorLog errors;
    ASSERT_TRUE(QCoro::waitFor(link.connect(errors.callback())));
    link.listen();
    ASSERT_TRUE(peer.waitForClient());
    QCoro::waitFor(link.disconnect());
    ASSERT_TRUE(waitUntil([&] { return !peer.hasClient(); }));
    spinFor(50);
    EXPECT_EQ(lost.count(), 0);
    EXPECT_TRUE(errors.texts.isEmpty());
}

QByteArray numberedLine(int i) {
    return "line " + QByteArray::number(i).rightJustified(6, '0') + '\n';
}

// A device's trickle into `peer`: numbered lines, one every 2 ms by the clock,
// not by the timer, so a loaded machine that fires the timer late sends the
// lines due at once, as a device's rate would have them arrive. Collects what
// the link hands on, and in how many hand-overs.
struct Trickle {
    static constexpr int kLines = 300;
    Trickle(TcpPeer& peer, TcpInterface& link, std::function<void()> beforeSend = {}) {
        QObject::connect(&link, &CommInterface::rxData, [this](const QByteArray& chunk) {
            got += chunk;
            ++chunks;
        });
        QObject::connect(&feeder, &QTimer::timeout, [this, &peer, beforeSend] {
            while (next < kLines && next * 2 <= clock.elapsed()) {
                if (beforeSend) {
                    beforeSend();
                }
                sent += numberedLine(next);
                peer.send(numberedLine(next++));
            }
        });
        clock.start();
        feeder.start(2);
    }
    bool done() const { return next == kLines && got.size() >= sent.size(); }

    QByteArray sent;
    QByteArray got;
    int chunks = 0;
    int next = 0;
    QElapsedTimer clock;
    QTimer feeder;
};

// A peer sending line by line, faster than anyone reads: every byte arrives
// once and in order, in about one hand-over per gap instead of one per line.
TEST(TcpInterface, ATrickleIsHandedOnPerGapCompleteAndInOrder) {
    TcpPeer peer;
    TcpInterface link(TcpSettings(QStringLiteral("127.0.0.1"), peer.port()));
    ErrorLog errors;
    ASSERT_TRUE(QCoro::waitFor(link.connect(errors.callback())));
    link.listen();
    ASSERT_TRUE(peer.waitForClient());
    Trickle trickle(peer, link);
    ASSERT_TRUE(waitUntil([&] { return trickle.done(); }, 20000));
    const qint64 elapsed = trickle.clock.elapsed();
    const int chunks = trickle.chunks;
    constexpr int kLines = Trickle::kLines;
    EXPECT_TRUE(trickle.got == trickle.sent);
    EXPECT_LE(chunks, elapsed / CommInterface::kHandOverGap.count() + 2)
        << chunks << " hand-overs over " << elapsed << " ms";
    EXPECT_LT(chunks * 4, kLines);
}

// Bytes the system holds for the link's socket, not yet taken by it.
int systemHeldBytes(const TcpInterface& link) {
    const auto* socket = link.findChild<QTcpSocket*>();
    int queued = 0;
    if (!socket || socket->socketDescriptor() < 0 ||
        ::ioctl(int(socket->socketDescriptor()), FIONREAD, &queued) != 0) {
        return -1;
    }
    return queued;
}

// While a gap runs, what follows its first packet stays in the system's
// buffer: the socket does not wake the loop per line, and the gap's end takes
// everything, in order.
TEST(TcpInterface, ATrickleWakesTheSocketAboutOncePerGapNotPerLine) {
    TcpPeer peer;
    TcpInterface link(TcpSettings(QStringLiteral("127.0.0.1"), peer.port()));
    ErrorLog errors;
    ASSERT_TRUE(QCoro::waitFor(link.connect(errors.callback())));
    link.listen();
    ASSERT_TRUE(peer.waitForClient());
    auto* socket = link.findChild<QTcpSocket*>();
    ASSERT_NE(socket, nullptr);
    int wakes = 0;
    QObject::connect(socket, &QTcpSocket::readyRead, [&] { ++wakes; });
    int heldSeen = 0;  // sends that found bytes waiting in the system
    Trickle trickle(peer, link, [&] { heldSeen += systemHeldBytes(link) > 0 ? 1 : 0; });
    ASSERT_TRUE(waitUntil([&] { return trickle.done(); }, 20000));
    const int chunks = trickle.chunks;
    EXPECT_TRUE(trickle.got == trickle.sent);
    // One wake opens each gap; a few more where a pass-on and a packet meet.
    EXPECT_LE(wakes, 2 * chunks + 2) << wakes << " wakes for " << chunks << " hand-overs";
    EXPECT_GT(heldSeen, 0);
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('|').toStdString();
}

// Bytes left in the system during a gap still go out before the stream
// ends, whether we close the link or the peer does.
struct HeldEndCase {
    const char* name;
    bool peerCloses;
};

class TcpHeldBytesAtTheEnd : public ::testing::TestWithParam<HeldEndCase> {};

TEST_P(TcpHeldBytesAtTheEnd, ArePassedOnBeforeTheStreamEnds) {
    TcpPeer peer;
    TcpInterface link(TcpSettings(QStringLiteral("127.0.0.1"), peer.port()));
    ErrorLog errors;
    ASSERT_TRUE(QCoro::waitFor(link.connect(errors.callback())));
    link.listen();
    ASSERT_TRUE(peer.waitForClient());
    QByteArray got;
    int lostAt = -1;
    QObject::connect(&link, &CommInterface::rxData, [&](const QByteArray& chunk) { got += chunk; });
    QObject::connect(&link, &CommInterface::rxError, [&](const QString&) { lostAt = got.size(); });

    // A line passed on opens a gap; the next is held by the socket, two more
    // by the system, until the gap ends. On a busy machine the gap may end
    // before they arrive: then all is passed on and the step is tried again.
    QByteArray sent;
    int next = 0;
    const auto sendLine = [&] {
        sent += numberedLine(next);
        return peer.send(numberedLine(next++));
    };
    const auto bytesHeldBySystem = [&] {
        if (!sendLine() || !waitUntil([&] { return got.size() == sent.size(); }) || !sendLine() ||
            !waitUntil([&] { return link.bufferedReadBytes() > 0; }, 200)) {
            return false;
        }
        sendLine();
        sendLine();
        return waitUntil([&] { return systemHeldBytes(link) == 2 * numberedLine(0).size(); }, 200);
    };
    bool held = false;
    for (int attempt = 0; attempt < 20 && !held; ++attempt) {
        held = bytesHeldBySystem();
        if (!held) {
            ASSERT_TRUE(waitUntil([&] { return got.size() == sent.size(); }));
        }
    }
    ASSERT_TRUE(held);

    if (GetParam().peerCloses) {
        peer.closeClient();
        ASSERT_TRUE(waitUntil([&] { return lostAt >= 0; }));
        EXPECT_EQ(lostAt, sent.size());
    } else {
        QCoro::waitFor(link.disconnect());
        EXPECT_EQ(lostAt, -1);
    }
    EXPECT_EQ(got, sent);
}

INSTANTIATE_TEST_SUITE_P(Endings, TcpHeldBytesAtTheEnd,
                         ::testing::Values(HeldEndCase{"ownClose", false},
                                           HeldEndCase{"peerClose", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Data after a quiet spell is handed on by the very pass of the event loop
// that received it: it never waits in the socket's buffer.
TEST(TcpInterface, DataAfterAQuietSpellIsHandedOnAtOnce) {
    TcpPeer peer;
    TcpInterface link(TcpSettings(QStringLiteral("127.0.0.1"), peer.port()));
    ErrorLog errors;
    ASSERT_TRUE(QCoro::waitFor(link.connect(errors.callback())));
    link.listen();
    ASSERT_TRUE(peer.waitForClient());
    QSignalSpy data(&link, &CommInterface::rxData);
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer quiet;
        quiet.start();
        ASSERT_TRUE(
            waitUntil([&] { return quiet.elapsed() > 2 * CommInterface::kHandOverGap.count(); }));
        ASSERT_TRUE(peer.send(numberedLine(i)));
        ASSERT_TRUE(waitUntil([&] { return data.count() > i || link.bufferedReadBytes() > 0; }));
        ASSERT_EQ(data.count(), i + 1) << "line " << i << " waited in the buffer";
        EXPECT_EQ(data.at(i).at(0).toByteArray(), numberedLine(i));
    }
}

}  // namespace
}  // namespace quillon::test
