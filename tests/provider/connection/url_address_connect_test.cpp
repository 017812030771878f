/*
 * Runs the connector against a local TCP peer with the address given as a URL, and checks which
 * host and port the link ends up with. Each test first saves settings through `save`, which
 * decides whether a link exists, and only then connects. The port field comes first, then the port
 * in the URL; with neither, saving fails and connecting only reports a message. The typed text
 * itself must stay as it was, in memory and in the stored JSON.
 */
#include "core/file_io.h"
#include "device/comm/tcp_interface.h"
#include "support/connector_fixture.h"
#include "support/tcp_peer.h"

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

// An address typed as a URL, handed to the connector as the dialog does.
class UrlAddress : public ConnectorFixture {
protected:
    // Blocks until the connector has taken the settings and returns its answer. The argument for
    // saving is left at its default.
    bool save(const QString& address, std::optional<int> port) {
        ConnectionSettings settings;
        settings.connType = ConnectionType::tcp;
        settings.ipAddr = address;
        settings.ipPort = port;
        return QCoro::waitFor(
            connector()->setConnectionSettings(std::make_shared<ConnectionSettings>(settings)));
    }
    std::optional<nlohmann::json> storedFile() { return readJsonFile(settingsPath()); }

    TcpPeer peer;
};

TEST_F(UrlAddress, ConnectsToTheHostAndPortWrittenInItWhenThePortFieldIsEmpty) {
    const QString typed = QStringLiteral("http://localhost:%1/status?x=1").arg(peer.port());
    ASSERT_TRUE(save(typed, std::nullopt));
    connectNow();
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    EXPECT_TRUE(peer.waitForClient());
    // What the user typed is kept, in the holder and in the file.
    EXPECT_EQ(connector()->connectionSettings()->ipAddr, typed);
    const auto file = storedFile();
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)["ipAddr"], typed.toStdString());
    // The port found in the URL is used for the link but not written back into the empty field.
    EXPECT_TRUE((*file)["ipPort"].is_null());
    EXPECT_EQ(messages.texts, QStringList());
}

TEST_F(UrlAddress, ThePortFieldWinsOverThePortInTheUrl) {
    // The URL names a different port from the peer's, so reaching the peer shows that the field's
    // port was used.
    const quint16 nobody = closedLocalPort();
    const QString typed = QStringLiteral("http://localhost:%1/x").arg(nobody);
    ASSERT_TRUE(save(typed, peer.port()));
    auto* tcp = dynamic_cast<TcpInterface*>(connector()->commInterface().get());
    ASSERT_NE(tcp, nullptr);
    EXPECT_EQ(tcp->settings().host, QStringLiteral("localhost"));
    EXPECT_EQ(tcp->settings().port, peer.port());
    connectNow();
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    EXPECT_TRUE(peer.waitForClient());
    EXPECT_EQ(connector()->connectionSettings()->ipAddr, typed);
}

TEST_F(UrlAddress, AUrlWithoutAPortAndAnEmptyPortFieldGivesNoLink) {
    EXPECT_FALSE(save(QStringLiteral("http://localhost/x"), std::nullopt));
    // Refused settings leave no interface behind, and the connect that follows has to cope with a
    // null one.
    EXPECT_EQ(connector()->commInterface(), nullptr);
    connectNow();
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
    EXPECT_EQ(messages.texts,
              QStringList{QStringLiteral("Cannot connect to device. No device is configured")});
    EXPECT_EQ(peer.connectionCount(), 0);
}

}  // namespace
}  // namespace quillon::test
