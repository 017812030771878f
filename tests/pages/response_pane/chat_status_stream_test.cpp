#include "pages/response_pane/chat_view.h"
#include "pages/status_bar/status_bar.h"
#include "support/chat_status_fixture.h"
#include "support/tcp_peer.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillon {
namespace {

using test::waitUntil;

using ChatStatusStream = test::ResponseViewFixture;

// A peer streams 100,000 lines within about a second, in small bursts as a
// device would; the chat view and the status bar repaint per frame, not per
// burst or per line, and end up showing the last line and the full count.
TEST_F(ChatStatusStream, RepaintPerFrameWhileAPeerStreams) {
    test::TcpPeer peer;
    ASSERT_TRUE(peer.isListening());
    auto settings = std::make_shared<ConnectionSettings>();
    settings->ipAddr = QStringLiteral("127.0.0.1");
    settings->ipPort = peer.port();
    QCoro::waitFor(connector()->setConnectionSettings(settings, false));
    QCoro::waitFor(connector()->connect());
    ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    ASSERT_TRUE(peer.waitForClient());
    view()->chatStyle(true);

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* chat = new ChatView(*registry, &window);
    auto* bar = new StatusBar(*registry, &window);
    column->addWidget(chat, 1);
    column->addWidget(bar);
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QLabel* counters = nullptr;
    for (QLabel* label : bar->findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("Rx:"))) {
            counters = label;
        }
    }
    ASSERT_NE(counters, nullptr);
    test::PaintCounter chatPaints(chat->viewport());
    test::PaintCounter counterPaints(counters);

    constexpr int kLines = 100'000;
    constexpr int kPerBurst = 400;  // every 4 ms: 250 bursts a second
    QByteArray burst;
    int sent = 0;
    qint64 bytes = 0;
    QTimer pump;
    pump.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pump, &QTimer::timeout, [&] {
        burst.clear();
        for (int i = 0; i < kPerBurst && sent < kLines; ++i) {
            burst += "line " + QByteArray::number(++sent) + '\r';
        }
        bytes += burst.size();
        peer.send(burst);
        if (sent == kLines) {
            pump.stop();
        }
    });
    QElapsedTimer clock;
    clock.start();
    pump.start(4);
    const QString total = QStringLiteral("Rx: %1 byte / Tx: 0 byte");
    ASSERT_TRUE(waitUntil(
        [&] {
            return chat->rowCount() == kLines && bar->countersText() == total.arg(bytes) &&
                   sent == kLines;
        },
        120'000));
    const double seconds = clock.elapsed() / 1000.0;

    // About 60 a second, with a little room for the first and last frame.
    const int allowed = int(seconds * 60) + 3;
    EXPECT_GT(chatPaints.count, 0);
    EXPECT_LE(chatPaints.count, allowed) << seconds << " s";
    EXPECT_LE(counterPaints.count, allowed) << seconds << " s";
    EXPECT_TRUE(chat->isFollowing());
    EXPECT_EQ(chat->visibleRows().second, kLines - 1);
    EXPECT_EQ(chat->rowText(kLines - 1), QStringLiteral("line %1").arg(kLines));

    window.close();
    QCoro::waitFor(connector()->disconnect());
}

}  // namespace
}  // namespace quillon
