/*
 * Runs the whole path over a real local TCP link: a command goes out, a finished and an unfinished
 * line come back, and a clear in between must leave the link and the pending bytes alone.
 */
#include "support/connector_fixture.h"
#include "support/tcp_peer.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

using ClearWhileConnected = test::ConnectorFixture;

TEST_F(ClearWhileConnected, EmptiesTheWindowZeroesCountersAndKeepsTheLink) {
    test::TcpPeer peer;
    ASSERT_TRUE(peer.isListening());
    apply(test::tcpSettings(peer.port()));
    connectNow();
    ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    ASSERT_TRUE(peer.waitForClient());

    send({"ping"});
    ASSERT_TRUE(peer.waitForReceived(5));
    ASSERT_TRUE(peer.send("first\rhalf"));
    // The two entries are the sent command and "first"; "half" is still pending and not counted,
    // so rxCount is 5 + 1.
    ASSERT_TRUE(test::waitUntil([&] { return responses()->fullCollection().size() == 2; }));
    ASSERT_EQ(connector()->txCount(), 5);
    ASSERT_EQ(connector()->rxCount(), 6);

    responses()->clearResponseWindow();
    EXPECT_EQ(responses()->fullCollection().size(), 0);
    EXPECT_EQ(connector()->txCount(), 0);
    EXPECT_EQ(connector()->rxCount(), 0);
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::connected);

    // The partial line survives; the next line is then the only one shown.
    ASSERT_TRUE(peer.send(" line\r"));
    ASSERT_TRUE(test::waitUntil([&] { return responses()->fullCollection().size() == 1; }));
    EXPECT_EQ(responses()->fullCollection().bytesAt(0), "half line");
    // Bytes received before the clear count once their line ends: 9 for "half line" plus its CR.
    EXPECT_EQ(connector()->rxCount(), 10);
    disconnectNow();
}

}  // namespace
}  // namespace quillon
