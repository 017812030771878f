#include "support/connector_fixture.h"
#include "support/serial_rig_fixture.h"

#include "core/logging_notifier.h"
#include "device/comm/serial_interface.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace quillon::test {
namespace {

// The connector over the real libserialport on a pseudo-terminal.
class ConnectorOverSerial : public ConnectorFixture {
protected:
    void SetUp() override {
        QUILLON_REQUIRE_SERIAL_RIG();
        rig = makeRigPort();
        ASSERT_TRUE(rig->error().isEmpty());
        apply(serialSettings(rig->portName()));
        ASSERT_TRUE(dynamic_cast<SerialInterface*>(connector()->commInterface().get()));
    }
    void TearDown() override {
        if (rig) {
            disconnectNow();
        }
    }
    void connectToRig() {
        connectNow();
        ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    }

    std::unique_ptr<SerialRig> rig;
};

TEST_F(ConnectorOverSerial, SendsAndReceivesThroughThePort) {
    commSettings()->txLineEnding(LineEnding::crlf);
    commSettings()->rxLineEnding(LineEnding::cr);
    connectToRig();
    send({QStringLiteral("A\\#B")});
    ASSERT_TRUE(rig->waitForReceived(5));
    EXPECT_EQ(rig->received(), QByteArray("\x41\x23\x42\x0d\x0a"));
    EXPECT_EQ(connector()->txCount(), 5);

    ASSERT_TRUE(rig->write("ok\r\xe9\r"));
    ASSERT_TRUE(waitUntil([&] { return responses()->fullCollection().size() == 3; }));
    const RespCollection& lines = responses()->fullCollection();
    EXPECT_EQ(lines.bytesAt(0), QByteArrayView("A#B"));
    EXPECT_TRUE(lines.isCommandAt(0));
    EXPECT_EQ(lines.bytesAt(1), QByteArrayView("ok"));
    EXPECT_EQ(lines.bytesAt(2), QByteArrayView("\xe9"));
    EXPECT_EQ(connector()->rxCount(), 5);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
}

TEST_F(ConnectorOverSerial, ALineSentWhileDisconnectingGoesOutOnTheNextLink) {
    commSettings()->txLineEnding(LineEnding::none);
    connectToRig();
    // The port takes a moment to close; Enter is pressed meanwhile.
    QCoro::Task<> disconnecting = connector()->disconnect();
    ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::disconnecting);
    send({QStringLiteral("two")});
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    ASSERT_TRUE(rig->waitForReceived(3));
    EXPECT_EQ(rig->received(), QByteArray("two"));
    QCoro::waitFor(std::move(disconnecting));
    // The finished disconnect did not take the new link down.
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    EXPECT_EQ(connector()->txCount(), 3);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
}

TEST_F(ConnectorOverSerial, MissingPortDropsTheInterface) {
    rig->removeFromSystem();
    connectNow();
    EXPECT_EQ(messages.texts, QStringList{"Cannot connect to device. Device is missing"});
    EXPECT_FALSE(connector()->commInterface());
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
    // Until settings are applied again there is nothing to connect.
    connectNow();
    EXPECT_EQ(messages.texts.last(),
              QStringLiteral("Cannot connect to device. No device is configured"));
}

TEST_F(ConnectorOverSerial, UnplugWithoutAutoReconnectDisconnects) {
    commSettings()->autoReconnect(false);
    connectToRig();
    rig->unplug();
    ASSERT_TRUE(waitUntil(
        [&] { return connector()->connectionState() == DeviceConnectionState::disconnected; }));
    EXPECT_EQ(messages.texts, QStringList{"Device disconnected..."});
    EXPECT_FALSE(connector()->connectedSince());
}

TEST_F(ConnectorOverSerial, UnplugWithAutoReconnectTriesOnceAfterTheDelay) {
    commSettings()->autoReconnect(true);
    commSettings()->reconnectTimeout(1000);
    connectToRig();
    int* connecting = countState(DeviceConnectionState::connecting);
    rig->unplug();
    ASSERT_TRUE(waitUntil([&] { return messages.texts.size() == 1; }));
    EXPECT_EQ(messages.texts, QStringList{"Connection lost - Trying to reconnect..."});
    ASSERT_TRUE(rig->replug());
    spinFor(500);
    EXPECT_EQ(*connecting, 0) << "reconnected before the delay";
    ASSERT_TRUE(waitUntil(
        [&] { return connector()->connectionState() == DeviceConnectionState::connected; }));
    EXPECT_EQ(*connecting, 1);
    send({QStringLiteral("again")});
    ASSERT_TRUE(rig->waitForReceived(5));
    EXPECT_TRUE(rig->received().startsWith("again"));
    EXPECT_EQ(messages.texts.size(), 1);
}

TEST_F(ConnectorOverSerial, AFailedReconnectIsNotRetried) {
    commSettings()->autoReconnect(true);
    commSettings()->reconnectTimeout(100);
    connectToRig();
    int* connecting = countState(DeviceConnectionState::connecting);
    rig->unplug();
    ASSERT_TRUE(waitUntil([&] { return messages.count("Could not connect...") == 1; }));
    spinFor(600);
    EXPECT_EQ(*connecting, 1);
    EXPECT_EQ(messages.texts,
              (QStringList{"Connection lost - Trying to reconnect...", "Could not connect..."}));
}

TEST_F(ConnectorOverSerial, EveryLineAfterAFailedWriteSaysSoButDisconnectsOnce) {
    commSettings()->autoReconnect(false);
    connectToRig();
    int* disconnecting = countState(DeviceConnectionState::disconnecting);
    rig->unplug();
    send({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    EXPECT_EQ(messages.count("Cannot send command - device disconnected..."), 3);
    EXPECT_EQ(*disconnecting, 1);
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
    EXPECT_EQ(connector()->txCount(), 0);
    EXPECT_EQ(responses()->fullCollection().size(), 0);
}

TEST_F(ConnectorOverSerial, PermissionDeniedIsExplainedAndDropsTheInterface) {
    ASSERT_EQ(::chmod(rig->slavePath().toLocal8Bit().constData(), 0), 0);
    if (!setFileAccessOverride(false)) {
        GTEST_SKIP() << "cannot drop the file access override of root here, so a port cannot be "
                        "made unreadable";
    }
    const QString logs = platform.documents->appDir() + QStringLiteral("logs/");
    registry->read(loggingProvider)->setLoggingFileDirectory(logs);
    connectNow();
    setFileAccessOverride(true);
    EXPECT_EQ(messages.texts,
              (QStringList{"Permission denied: User must be part of the dialout group",
                           "Could not connect..."}));
    EXPECT_FALSE(connector()->commInterface());
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);

    // The log names the cause and the group that grants serial ports.
    QFile log(logs + logFileNameFor(QDate::currentDate()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> entries = log.readAll().split('\n');
    const auto explained = std::find_if(entries.begin(), entries.end(), [](const QByteArray& e) {
        return e.contains("error") && e.toLower().contains("permission denied") &&
               e.contains("dialout");
    });
    EXPECT_NE(explained, entries.end()) << entries.join('\n').toStdString();
}

}  // namespace
}  // namespace quillon::test
