// Pausing a TCP link's reads: the socket's bounded buffer fills, the system's
// window holds the peer back, and resuming delivers every byte in order,
// a loss of the link only after them.
#include "device/comm/tcp_interface.h"
#include "support/seeded_bytes.h"
#include "support/tcp_peer.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

class TcpReadPause : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.isListening());
        ASSERT_TRUE(QCoro::waitFor(link.connect([](const std::exception&, const QString&) {})));
        QObject::connect(&link, &CommInterface::rxData,
                         [this](const QByteArray& chunk) { got += chunk; });
        QObject::connect(&link, &CommInterface::rxError, [this](const QString&) {
            ++errors;
            bytesBeforeError = got.size();
        });
        link.listen();
        ASSERT_TRUE(peer.waitForClient());
    }
    void TearDown() override { QCoro::waitFor(link.disconnect()); }

    TcpPeer peer;
    TcpInterface link{TcpSettings(QStringLiteral("127.0.0.1"), peer.port())};
    QByteArray got;
    int errors = 0;
    qsizetype bytesBeforeError = -1;
};

TEST_F(TcpReadPause, BytesWaitInTheSocketUntilResumedThenArriveInOrder) {
    const QByteArray before = seededBytes(10000, 1);
    ASSERT_TRUE(peer.send(before));
    ASSERT_TRUE(waitUntil([&] { return got.size() == before.size(); }));

    link.setReadingPaused(true);
    EXPECT_TRUE(link.isReadingPaused());
    const QByteArray held = seededBytes(50000, 2);
    ASSERT_TRUE(peer.send(held));
    ASSERT_TRUE(waitUntil([&] { return link.bufferedReadBytes() == held.size(); }));
    EXPECT_EQ(got.size(), before.size());

    link.setReadingPaused(false);
    EXPECT_FALSE(link.isReadingPaused());
    ASSERT_TRUE(waitUntil([&] { return got.size() == before.size() + held.size(); }));
    EXPECT_EQ(got, before + held);
    EXPECT_EQ(link.bufferedReadBytes(), 0);
}

TEST_F(TcpReadPause, TheReadBufferStaysBoundedWhileThePeerFloodsAndNothingIsLost) {
    link.setReadingPaused(true);
    const QByteArray flood = seededBytes(32 << 20, 3);
    ASSERT_TRUE(peer.send(flood));
    ASSERT_TRUE(waitUntil([&] { return link.bufferedReadBytes() == TcpInterface::readBufferBytes; },
                          10000));
    // Still bounded after more turns of the loop: the rest waits in the system.
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(link.bufferedReadBytes(), TcpInterface::readBufferBytes);
    EXPECT_TRUE(got.isEmpty());

    link.setReadingPaused(false);
    ASSERT_TRUE(waitUntil([&] { return got.size() == flood.size(); }, 30000));
    EXPECT_TRUE(got == flood);
    EXPECT_EQ(errors, 0);
}

TEST_F(TcpReadPause, APeerThatClosesWhilePausedIsReportedAfterItsLastBytes) {
    link.setReadingPaused(true);
    const QByteArray last = seededBytes(4000, 4);
    ASSERT_TRUE(peer.send(last));
    ASSERT_TRUE(waitUntil([&] { return link.bufferedReadBytes() == last.size(); }));
    peer.closeClient();
    // Resumed on one turn, so whatever the socket noticed of the close
    // meanwhile is reported behind the bytes.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(got.isEmpty());
    link.setReadingPaused(false);
    ASSERT_TRUE(waitUntil([&] { return errors == 1; }));
    EXPECT_EQ(got, last);
    EXPECT_EQ(bytesBeforeError, last.size());
}

}  // namespace
}  // namespace quillon::test
