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

}  // namespace
}  // namespace quillon
