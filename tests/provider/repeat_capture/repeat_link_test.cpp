// Sending repeatedly over a real TCP link to a peer on 127.0.0.1: the sends
// reach the device, a count ends the repeat, the end of the link ends it with
// a message, a peer that stops reading gets no backlog, and nothing starts
// without a link.

#include "core/registry.h"
#include "core/snack_bar_state_notifier.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/repeat_notifier.h"
#include "support/recording_host.h"
#include "support/tcp_peer.h"
#include "support/test_env.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillon {
namespace {

class RepeatLink : public ::testing::Test {
protected:
    RepeatLink() : registry(std::make_unique<Registry>(platform.platform())) {
        registry->read(snackBarProvider)->value()->host = &messages;
    }

    void connectTo(quint16 port) {
        auto settings = std::make_shared<ConnectionSettings>();
        settings->connType = ConnectionType::tcp;
        settings->ipAddr = QStringLiteral("127.0.0.1");
        settings->ipPort = port;
        QCoro::waitFor(connector()->setConnectionSettings(settings, false));
        QCoro::waitFor(connector()->connect());
        ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    }
    DeviceConnector* connector() { return registry->read(connectionProvider); }
    RepeatNotifier* repeat() { return registry->read(repeatProvider); }

    test::TestPlatform platform;
    test::RecordingHost messages;
    std::unique_ptr<Registry> registry;
};

TEST_F(RepeatLink, SendsReachTheDeviceUntilTheCountIsReached) {
    test::TcpPeer peer;
    connectTo(peer.port());
    ASSERT_TRUE(peer.waitForClient());
    ASSERT_TRUE(repeat()->start({"ver", "rd 1"}, 10, 4));
    EXPECT_TRUE(repeat()->sender().isRunning());
    ASSERT_TRUE(test::waitUntil([&] { return !repeat()->sender().isRunning(); }, 10000));
    const QByteArray once = "ver\rrd 1\r";
    ASSERT_TRUE(peer.waitForReceived(4 * once.size()));
    EXPECT_EQ(peer.received(), once.repeated(4));
    EXPECT_EQ(repeat()->sender().sentCount(), 4);
    // Counted and recorded as any sent command.
    EXPECT_EQ(connector()->txCount(), 4 * once.size());
    // Nothing more follows the count.
    test::spinFor(100);
    EXPECT_EQ(peer.received().size(), 4 * once.size());
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(" | ").toStdString();
    // The values used are remembered.
    QFile file(platform.documents->appDir() + QString::fromLatin1(RepeatNotifier::kFileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), R"({"intervalMs":10,"times":4})");
}

TEST_F(RepeatLink, TheEndOfTheLinkEndsTheRepeatWithAMessage) {
    registry->read(commSettingProvider)->autoReconnect(false);
    test::TcpPeer peer;
    connectTo(peer.port());
    ASSERT_TRUE(peer.waitForClient());
    ASSERT_TRUE(repeat()->start({"ping"}, 10, 0));
    ASSERT_TRUE(peer.waitForReceived(3 * 5));
    peer.closeClient();
    ASSERT_TRUE(test::waitUntil([&] { return !repeat()->sender().isRunning(); }, 10000));
    EXPECT_EQ(messages.count(RepeatNotifier::linkEndedMessage()), 1)
        << messages.texts.join(" | ").toStdString();
    // No attempt to send reconnects the link afterwards.
    test::spinFor(100);
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
    EXPECT_EQ(peer.connectionCount(), 1);
}

TEST_F(RepeatLink, NothingStartsWithoutALinkOrWithValuesOutOfRange) {
    EXPECT_FALSE(repeat()->canStart());
    EXPECT_FALSE(repeat()->start({"ver"}, 100, 0));
    EXPECT_FALSE(repeat()->sender().isRunning());
    test::TcpPeer peer;
    connectTo(peer.port());
    for (const auto& [interval, times] :
         {std::pair{9, 0}, std::pair{3600001, 0}, std::pair{100, -1}}) {
        EXPECT_FALSE(repeat()->start({"ver"}, interval, times)) << interval << " " << times;
    }
    EXPECT_FALSE(repeat()->start({}, 100, 0));
    EXPECT_FALSE(repeat()->sender().isRunning());
    // Refused values are not remembered.
    EXPECT_EQ(repeat()->settings(), RepeatSettings{});
}

// A device that stops reading: the link keeps unsent bytes, so sends are
// skipped instead of piling up in the program.
TEST_F(RepeatLink, APeerThatStopsReadingGetsNoBacklog) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket* device = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        device = server.nextPendingConnection();
        device->setReadBufferSize(4096);  // reads no more once that much waits
    });
    connectTo(server.serverPort());
    ASSERT_TRUE(test::waitUntil([&] { return device != nullptr; }));
    const QString big(1 << 20, QLatin1Char('x'));
    ASSERT_TRUE(repeat()->start({big}, 10, 0));
    const auto& link = connector()->commInterface();
    ASSERT_TRUE(test::waitUntil([&] { return repeat()->sender().skippedCount() >= 5; }, 30000))
        << "sent " << repeat()->sender().sentCount();
    // At most one command ever waits in the program, however long the device
    // keeps not reading; later due sends are skipped meanwhile.
    const qint64 skippedBefore = repeat()->sender().skippedCount();
    qint64 mostPending = 0;
    test::waitUntil(
        [&] {
            mostPending = std::max(mostPending, link->pendingWriteBytes());
            return repeat()->sender().skippedCount() >= skippedBefore + 10;
        },
        30000);
    EXPECT_GE(repeat()->sender().skippedCount(), skippedBefore + 10);
    EXPECT_GT(mostPending, 0);
    EXPECT_LE(mostPending, big.size() + 1);
    const qint64 sentWhileStuck = repeat()->sender().sentCount();
    // Once the device reads again, sends go on.
    device->setReadBufferSize(0);
    QObject::connect(device, &QTcpSocket::readyRead, [&] { device->readAll(); });
    device->readAll();
    ASSERT_TRUE(test::waitUntil(
        [&] { return repeat()->sender().sentCount() >= sentWhileStuck + 3; }, 30000));
    repeat()->stop();
}

// The device's side of a link on 127.0.0.1 that reads only when told: a plain
// socket with the smallest receive buffer, so its window closes after a few
// sends and what the program then writes stays in the program's kernel.
class StalledDevice {
public:
    StalledDevice() {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int smallest = 1;  // the kernel raises it to its minimum
        ::setsockopt(_listener, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(_listener, 1) == 0 &&
            ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            _port = ntohs(address.sin_port);
        }
    }
    ~StalledDevice() {
        for (const int fd : {_client, _listener}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    quint16 port() const { return _port; }
    // The program's connection, complete in the kernel once it has connected.
    bool accept() {
        _client = ::accept4(_listener, nullptr, nullptr, SOCK_NONBLOCK);
        return _client >= 0;
    }
    // Takes what has arrived so far, without waiting.
    void readSome() {
        char buffer[4096];
        qsizetype n = 0;
        while ((n = ::recv(_client, buffer, sizeof buffer, 0)) > 0) {
            received.append(buffer, n);
        }
    }

    QByteArray received;

private:
    int _listener = -1;
    int _client = -1;
    quint16 _port = 0;
};

// A device that stops reading: its window closes, the
// bytes the kernel then holds unsent count as busy, so due sends are skipped
// and not counted as sent, and nothing piles up to reach the device in one
// burst when it reads again.
TEST_F(RepeatLink, BytesTheKernelHoldsUnsentSkipSendsInsteadOfQueueingThem) {
    StalledDevice device;
    ASSERT_NE(device.port(), 0);
    connectTo(device.port());
    ASSERT_TRUE(device.accept());
    // Long enough that the device's kernel cannot pack many of them into its
    // small buffer once it stops reading.
    const QString command = QStringLiteral("wr ") + QString(2000, QLatin1Char('a'));
    const QByteArray once = command.toLatin1() + '\r';
    ASSERT_TRUE(repeat()->start({command}, 10, 0));
    const auto& link = connector()->commInterface();
    const RepeatSender& sender = repeat()->sender();
    // The window closes after some sends; from then on the kernel holds them.
    ASSERT_TRUE(test::waitUntil(
        [&] { return link->pendingWriteBytes() > 0 && sender.skippedCount() >= 3; }, 20000))
        << "sent " << sender.sentCount() << ", skipped " << sender.skippedCount();
    const qint64 sentAtStall = sender.sentCount();
    const qint64 skippedAtStall = sender.skippedCount();
    // A hundred more due times pass while the device does not read; a queue
    // would have taken all of them, the window lets through a few at most
    // when the device's kernel compacts what it holds.
    ASSERT_TRUE(
        test::waitUntil([&] { return sender.skippedCount() >= skippedAtStall + 100; }, 30000))
        << "sent " << sender.sentCount() - sentAtStall << " more while the device did not read";
    EXPECT_LE(sender.sentCount(), sentAtStall + 5);
    // Only what was sent is counted.
    EXPECT_EQ(connector()->txCount(), sender.sentCount() * once.size());
    const qint64 heldAtResume = connector()->txCount();

    // The device reads again: what it gets at once is what was counted, at
    // most a window's worth, not the due times it missed; then sends go on.
    ASSERT_TRUE(test::waitUntil([&] {
        device.readSome();
        return device.received.size() >= heldAtResume;
    }));
    EXPECT_EQ(device.received.left(heldAtResume), once.repeated(heldAtResume / once.size()));
    ASSERT_TRUE(test::waitUntil([&] {
        device.readSome();
        return sender.sentCount() >= sentAtStall + 10;
    }));
    repeat()->stop();
    ASSERT_TRUE(test::waitUntil([&] {
        device.readSome();
        return device.received.size() == connector()->txCount();
    })) << device.received.size()
        << " of " << connector()->txCount();
    EXPECT_EQ(device.received, once.repeated(sender.sentCount()));
}

}  // namespace
}  // namespace quillon
