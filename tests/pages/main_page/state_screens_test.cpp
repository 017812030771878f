// The screens that show the link's state, the filter and the counters, over
// a real loopback link: a stream of received lines wakes none of them but the
// counters, the counters end on the exact totals, and every change of state
// still reaches each of them.
#include "core/registry.h"
#include "core/snack_bar_state_notifier.h"
#include "pages/icon_bar/icon_bar.h"
#include "pages/response_pane/filter_popup.h"
#include "pages/response_pane/response_filter.h"
#include "pages/status_bar/status_bar.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "support/paint_counter.h"
#include "support/recording_host.h"
#include "support/tcp_peer.h"
#include "support/test_env.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace quillon {
namespace {

using test::waitUntil;

// The four screens share one window and one registry, with a loopback peer in the place of a
// device. The tests act through the holders, the peer or a button and then read what the widgets
// show. SetUp stores the link's settings without connecting, so each test opens the link in its
// own way.
class StateScreens : public ::testing::Test {
protected:
    void SetUp() override {
        // Messages go to the recorder, which lets a test assert at its end that none was raised.
        registry->read(snackBarProvider)->value()->host = &messages;
        // The peer's lines end in a bare line feed, so received text has to be split on that for
        // the line count to come out.
        registry->read(commSettingProvider)->rxLineEnding(LineEnding::lf);
        auto* column = new QVBoxLayout(&window);
        bar = new IconBar(*registry, &window);
        filter = new ResponseFilter(*registry, &window);
        popup = new FilterPopup(*registry, &window);
        status = new StatusBar(*registry, &window);
        column->addWidget(bar);
        column->addWidget(filter);
        column->addWidget(popup);
        column->addStretch(1);
        column->addWidget(status);
        window.resize(900, 500);
        window.show();
        // A window that is not exposed gets no paint events, and the paint count in the first test
        // depends on them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        ASSERT_TRUE(peer.isListening());
        auto settings = std::make_shared<ConnectionSettings>();
        settings->connType = ConnectionType::tcp;
        settings->ipAddr = QStringLiteral("127.0.0.1");
        settings->ipPort = peer.port();
        QCoro::waitFor(connector()->setConnectionSettings(settings, false));
    }
    // Closes the link while the registry and the window still exist, since the members are
    // destroyed after this. A test that has already disconnected skips it.
    void TearDown() override {
        if (connector()->connectionState() == DeviceConnectionState::connected) {
            QCoro::waitFor(connector()->disconnect());
        }
    }

    DeviceConnector* connector() { return registry->read(connectionProvider); }
    ResponseDataNotifier* data() { return registry->read(responseDataProvider); }
    // Takes the first button found among the popup's children as the case toggle, so a button
    // added ahead of it would be read instead.
    bool caseSensitiveShown() {
        return popup->findChildren<QAbstractButton*>().value(0)->isChecked();
    }

    // Members are destroyed in reverse order: the window and the screens in it go first, then the
    // peer, then the registry the screens were built on, then the recorder and the platform. Keep
    // the window below the registry.
    test::TestPlatform platform;
    test::RecordingHost messages;
    std::unique_ptr<Registry> registry = std::make_unique<Registry>(platform.platform());
    test::TcpPeer peer;
    QWidget window;
    // Children of the window, which deletes them; these pointers own nothing.
    IconBar* bar = nullptr;
    ResponseFilter* filter = nullptr;
    FilterPopup* popup = nullptr;
    StatusBar* status = nullptr;
};

TEST_F(StateScreens, AStreamWakesOnlyTheCountersAndTheyEndOnTheExactTotals) {
    QTest::mouseClick(bar->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] { return connector()->connectionState() == DeviceConnectionState::connected; }));
    ASSERT_TRUE(peer.waitForClient());
    ASSERT_TRUE(waitUntil([&] { return bar->connectButton()->text() == "Disconnect"; }));
    QCoro::waitFor(connector()->sendCommand({QStringLiteral("inventory")}));
    // The word has 9 letters. The total checked below expects 10 bytes sent, so one more byte goes
    // out with the command.
    ASSERT_TRUE(peer.waitForReceived(9));

    // The spies start only after the link is up and the button shows it, so the signals of
    // connecting are not counted.
    QSignalSpy state(connector(), &DeviceConnector::stateChanged);
    QSignalSpy filterNotices(data(), &ResponseDataNotifier::filterChanged);
    QSignalSpy counterNotices(connector(), &DeviceConnector::countersChanged);
    QLabel* counters = nullptr;
    // The counters' label is found by what it shows, and the assertion after the loop catches a
    // changed prefix.
    for (QLabel* label : status->findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("Rx:"))) {
            counters = label;
        }
    }
    ASSERT_NE(counters, nullptr);
    test::PaintCounter counterPaints(counters);

    constexpr int kBursts = 40;
    constexpr int kPerBurst = 50;
    qint64 bytes = 0;
    for (int b = 0; b < kBursts; ++b) {
        QByteArray burst;
        for (int i = 0; i < kPerBurst; ++i) {
            // Lines are numbered 0 to 1999 across the bursts; the last is 39 * 50 + 49. Their
            // length grows with the digits, so the bytes are added up rather than multiplied: the
            // first burst has 50 * 19 + 10 + 80 = 1040 bytes, and all forty have 44,890.
            burst += "tag E2801160600002" + QByteArray::number(b * kPerBurst + i) + '\n';
        }
        bytes += burst.size();
        ASSERT_TRUE(peer.send(burst));
        // Each burst is taken before the next is sent: many chunks, not one.
        ASSERT_TRUE(waitUntil([&] { return connector()->rxCount() == bytes; }));
    }
    const QString total = QStringLiteral("Rx: %1 byte / Tx: 10 byte").arg(bytes);
    ASSERT_TRUE(waitUntil([&] { return status->countersText() == total; }))
        << status->countersText().toStdString();
    // 40 * 50 = 2,000 received lines and one entry besides them, 2,001 in all.
    EXPECT_EQ(data()->fullCollection().size(), kBursts * kPerBurst + 1);

    EXPECT_EQ(state.count(), 0);
    EXPECT_EQ(filterNotices.count(), 0);
    // Once per chunk at most, never per line.
    EXPECT_GE(counterNotices.count(), 1);
    // At most 40 notices for 2,000 lines; a notice for each line would go far past this bound.
    EXPECT_LE(counterNotices.count(), kBursts);
    // The last refresh may still wait for its paint.
    EXPECT_TRUE(waitUntil([&] { return counterPaints.count >= 1; }));
    // Leaves room for one paint beyond the bursts, 41 in all.
    EXPECT_LE(counterPaints.count, kBursts + 1);

    // None of them listens to every notify of the holders (a disconnect that
    // finds such a connection answers true).
    for (QObject* screen : std::initializer_list<QObject*>{bar, filter, popup, status}) {
        // A null member matches any slot of the screen. The call also cuts a connection it finds,
        // so this check has to stay at the end of the test.
        EXPECT_FALSE(QObject::disconnect(connector(), &Notifier::changed, screen, nullptr))
            << screen->metaObject()->className();
        EXPECT_FALSE(QObject::disconnect(data(), &Notifier::changed, screen, nullptr))
            << screen->metaObject()->className();
    }
}

// Each screen still follows the changes it shows, whoever makes them.
TEST_F(StateScreens, ChangesOfStateStillReachEachScreen) {
    // Connects through the holder, not the bar's button, so the screens can learn of it only from
    // the holder.
    QCoro::waitFor(connector()->connect());
    ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    ASSERT_TRUE(peer.waitForClient());
    EXPECT_TRUE(waitUntil([&] { return bar->connectButton()->text() == "Disconnect"; }));
    EXPECT_TRUE(waitUntil([&] { return status->dotColor() == StatusBar::kConnectedColor; }));
    EXPECT_TRUE(
        waitUntil([&] { return status->connectedSinceText().startsWith("Connected since: "); }));

    ASSERT_TRUE(peer.send("a\nbc\n"));
    // Line ends count as well: "a\n" is 2 bytes and "bc\n" is 3, which makes 5.
    ASSERT_TRUE(waitUntil([&] { return status->countersText() == "Rx: 5 byte / Tx: 0 byte"; }));
    // Cleared from elsewhere than the bar's own button.
    data()->clearResponseWindow();
    EXPECT_TRUE(waitUntil([&] { return status->countersText() == "Rx: 0 byte / Tx: 0 byte"; }))
        << status->countersText().toStdString();

    // A pattern set from elsewhere differs from the empty field: the field shows it.
    EXPECT_FALSE(filter->showsError());
    // There is no wait between the change and the check, so the field has to follow within the
    // call itself. Going back to an empty pattern matches the empty field again and clears the
    // error.
    data()->setRxFilter(QStringLiteral("bc"));
    EXPECT_TRUE(filter->showsError());
    data()->setRxFilter(QString());
    EXPECT_FALSE(filter->showsError());

    // The toggle must start checked, or the change to false below would prove nothing.
    ASSERT_TRUE(caseSensitiveShown());
    data()->setFilterCaseSensitive(false);
    EXPECT_FALSE(caseSensitiveShown());

    QCoro::waitFor(connector()->disconnect());
    EXPECT_TRUE(waitUntil([&] { return bar->connectButton()->text() == "Connect"; }));
    EXPECT_TRUE(waitUntil([&] { return status->dotColor() == StatusBar::kDisconnectedColor; }));
    EXPECT_TRUE(waitUntil([&] { return status->connectedSinceText().isEmpty(); }));
    // Neither connecting nor disconnecting on purpose, nor anything in between, may raise a
    // message.
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("; ").toStdString();
}

}  // namespace
}  // namespace quillon
