// A device floods the terminal over a loopback TCP link: the model's backlog
// stays bounded because the link stops being read while it is long, reading
// resumes, and every byte reaches the model in order.
#include "device/comm/tcp_interface.h"
#include "provider/terminal_model.h"
#include "support/connector_fixture.h"
#include "support/tcp_peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace quillon::test {
namespace {

class TerminalFlood : public ConnectorFixture {};

TEST_F(TerminalFlood, TheBacklogStaysBoundedAndEveryByteArrivesInOrder) {
    TcpPeer peer;
    ASSERT_TRUE(peer.isListening());
    commSettings()->terminalEmulation(true);
    apply(tcpSettings(peer.port()));
    connectNow();
    ASSERT_TRUE(peer.waitForClient());
    auto* link = dynamic_cast<TcpInterface*>(connector()->commInterface().get());
    ASSERT_NE(link, nullptr);
    TerminalModel* model = registry->read(terminalProvider)->value().get();

    qint64 maxBacklog = 0;
    int pausedSeen = 0;
    int drained = 0;
    QObject::connect(model, &TerminalModel::backlogHigh, [&] {
        maxBacklog = std::max(maxBacklog, model->backlogBytes());
        pausedSeen += link->isReadingPaused() ? 1 : 0;
    });
    QObject::connect(model, &TerminalModel::backlogDrained, [&] { ++drained; });

    // Noise, then a reset and numbered lines to read the order back from.
    std::mt19937 gen(29);
    QByteArray flood(8 << 20, Qt::Uninitialized);
    for (char& c : flood) {
        c = char(gen() & 0xFF);
    }
    flood +=
        "\x18\x1b"
        "c";
    constexpr int kLines = 3000;
    for (int i = 0; i < kLines; ++i) {
        flood += "line " + QByteArray::number(i).rightJustified(7, '0') + "\r\n";
    }
    ASSERT_TRUE(peer.send(flood));

    ASSERT_TRUE(waitUntil([&] { return model->bytesTakenIn() == flood.size(); }, 240000))
        << model->bytesTakenIn() << " of " << flood.size();
    // Paused past the bound, so it never grew by more than one read beyond it.
    EXPECT_GT(pausedSeen, 0);
    EXPECT_LE(maxBacklog, TerminalModel::kBacklogHigh + TcpInterface::readBufferBytes);
    EXPECT_GE(drained, 1);
    EXPECT_FALSE(link->isReadingPaused());
    EXPECT_EQ(model->backlogBytes(), 0);

    const int stored = model->lineCount() - 1;  // the last row is empty
    ASSERT_GT(stored, 900);
    for (int i = 0; i < stored; ++i) {
        const QString expected =
            "line " + QString::number(kLines - stored + i).rightJustified(7, '0');
        ASSERT_EQ(model->lineText(i), expected) << "store line " << i;
    }

    // The link still carries what follows.
    ASSERT_TRUE(peer.send("\r\nafter"));
    ASSERT_TRUE(waitUntil([&] { return model->rowText(model->cursorRow()) == "after"; }));
    disconnectNow();
}

}  // namespace
}  // namespace quillon::test
