#include "device/comm/tcp_interface.h"
#include "device/comm/serial_port_error.h"
#include "support/tcp_peer.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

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

// A peer sending line by line, faster than anyone reads: every byte arrives
// once and in order, in about one hand-over per gap instead of one per line.
TEST(TcpInterface, ATrickleIsHandedOnPerGapCompleteAndInOrder) {
    TcpPeer peer;
    TcpInterface link(TcpSettings(QStringLiteral("127.0.0.1"), peer.port()));
    ErrorLog errors;
    ASSERT_TRUE(QCoro::waitFor(link.connect(errors.callback())));
    link.listen();
    ASSERT_TRUE(peer.waitForClient());
    QByteArray got;
    int chunks = 0;
    QObject::connect(&link, &CommInterface::rxData, [&](const QByteArray& chunk) {
        got += chunk;
        ++chunks;
    });
    constexpr int kLines = 300;
    QByteArray sent;
    int next = 0;
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        if (next < kLines) {
            sent += numberedLine(next);
            peer.send(numberedLine(next++));
        }
    });
    QElapsedTimer clock;
    clock.start();
    feeder.start(2);
    ASSERT_TRUE(waitUntil([&] { return next == kLines && got.size() >= sent.size(); }, 20000));
    const qint64 elapsed = clock.elapsed();
    EXPECT_TRUE(got == sent);
    EXPECT_LE(chunks, elapsed / CommInterface::kHandOverGap.count() + 2)
        << chunks << " hand-overs over " << elapsed << " ms";
    EXPECT_LT(chunks * 4, kLines);
}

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
