// A reader listening on the IPv6 loopback ::1, reached through the connector
// with the address written each way a user writes it.

#include "core/logging_notifier.h"
#include "device/comm/tcp_interface.h"
#include "support/connector_fixture.h"

#include <QDate>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

// Test fixture with its own QTcpServer on ::1 playing the reader. The server's handlers run in
// this thread's event loop, so `received` and `accepted` change only while a test waits or
// otherwise runs that loop.
class Ipv6Link : public ConnectorFixture {
protected:
    void SetUp() override {
        // No port is given, so the system picks a free one, which the tests read back with
        // serverPort(). A skip here leaves the test body unrun, but TearDown still runs.
        if (!server.listen(QHostAddress::LocalHostIPv6)) {
            GTEST_SKIP() << "no IPv6 loopback here: " << server.errorString().toStdString();
        }
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is drained until
            // nextPendingConnection() returns null.
            while (QTcpSocket* client = server.nextPendingConnection()) {
                // TCP may deliver a command in pieces, so bytes are appended rather than assigned.
                // The server owns the client sockets.
                QObject::connect(client, &QTcpSocket::readyRead,
                                 [this, client] { received += client->readAll(); });
                ++accepted;
            }
        });
        commSettings()->txLineEnding(LineEnding::cr);
    }
    void TearDown() override { disconnectNow(); }

    // Returns what the connector answers for these settings. With `port` unset, the port has to
    // come from the address text itself.
    bool apply(const QString& address, std::optional<int> port) {
        ConnectionSettings settings;
        settings.connType = ConnectionType::tcp;
        settings.ipAddr = address;
        settings.ipPort = port;
        return QCoro::waitFor(connector()->setConnectionSettings(
            std::make_shared<ConnectionSettings>(settings), /*saveSettings=*/false));
    }

    QTcpServer server;
    QByteArray received;
    int accepted = 0;
};

TEST_F(Ipv6Link, EachWayOfWritingTheAddressReachesTheReader) {
    const int port = server.serverPort();
    struct Case {
        QString address;
        std::optional<int> portField;
    };
    const Case cases[] = {
        {QStringLiteral("[::1]:%1").arg(port), std::nullopt},
        {QStringLiteral("::1"), port},
        {QStringLiteral("[::1]"), port},
        {QStringLiteral("http://[::1]:%1/x").arg(port), std::nullopt},
    };
    // `accepted` is not reset between the cases, so it is compared with a running total: after the
    // third case both must be 3.
    int connections = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        received.clear();
        ASSERT_TRUE(apply(c.address, c.portField));
        auto* tcp = dynamic_cast<TcpInterface*>(connector()->commInterface().get());
        ASSERT_NE(tcp, nullptr);
        EXPECT_EQ(tcp->settings().host, QStringLiteral("::1"));
        EXPECT_EQ(tcp->settings().port, port);
        connectNow();
        ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connected)
            << messages.texts.join('|').toStdString();
        ++connections;
        // The client can be connected before the server's signal is handled, so the count is
        // waited for instead of checked at once.
        ASSERT_TRUE(waitUntil([&] { return accepted == connections; }));
        send({QStringLiteral("ver")});
        ASSERT_TRUE(waitUntil([&] { return received == "ver\r"; })) << received.toStdString();
        disconnectNow();
    }
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
}

TEST_F(Ipv6Link, AFailedAttemptIsLoggedWithTheAddressInBrackets) {
    const int port = server.serverPort();
    // The port is read before closing, because serverPort() returns 0 once the server no longer
    // listens.
    server.close();  // nothing listens there any more
    const QString logs = platform.documents->appDir() + QStringLiteral("logs/");
    registry->read(loggingProvider)->setLoggingFileDirectory(logs);
    ASSERT_TRUE(apply(QStringLiteral("::1"), port));
    connectNow();
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
    QFile log(logs + logFileNameFor(QDate::currentDate()));
    ASSERT_TRUE(waitUntil([&] { return log.exists() && log.size() > 0; }));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    const QByteArray shown = QStringLiteral("[::1]:%1").arg(port).toUtf8();
    EXPECT_TRUE(text.contains("Could not connect to the device at " + shown + ": "))
        << text.toStdString();
    // In the bracketed form a "]" stands between "::1" and the colon, so this text can only match
    // an address logged without brackets.
    EXPECT_FALSE(text.contains("::1:" + QByteArray::number(port))) << text.toStdString();
}

}  // namespace
}  // namespace quillon::test
