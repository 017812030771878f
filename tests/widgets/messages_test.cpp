/*
 * Drives the message bar end to end: messages are raised through the notifier read from the
 * fixture's registry, and the checks are made on the host inside the frame. ShownLog listens to
 * the host's signal and stamps each appearance, so order and display time can be measured
 * afterwards. The notifier knows its host only while a frame exists, which is why the last test
 * raises messages before the frame is shown and after it is destroyed.
 */
#include "core/snack_bar_state_notifier.h"
#include "support/ui_fixture.h"
#include "widgets/message_bar_host.h"
#include "widgets/theme.h"

#include <QElapsedTimer>
#include <QLabel>

#include <gtest/gtest.h>

#include <vector>

namespace quillon {
namespace {

using test::UiFixture;
using test::waitUntil;

struct Shown {
    QString text;
    MessageKind kind;
    qint64 atMs;
};

// Records every bar the frame's host shows, with the time it appeared.
struct ShownLog {
    explicit ShownLog(MessageBarHost* host) {
        // The clock starts before the connection is made, so each stamp counts from the same zero.
        // The slot holds `this`: the log must stay at its address while the host can still show
        // messages.
        clock.start();
        QObject::connect(host, &MessageBarHost::messageShown, host,
                         [this](const QString& text, MessageKind kind) {
                             shown.push_back({text, kind, clock.elapsed()});
                         });
    }
    QElapsedTimer clock;
    std::vector<Shown> shown;
};

TEST(Messages, TwoErrorsRaisedTogetherAreShownOneAfterTheOtherForTheirFullTime) {
    UiFixture f;
    OrvantaApp& frame = f.showFrame();
    MessageBarHost* host = frame.messageHost();
    ShownLog log(host);

    auto* messages = f.registry->read(snackBarProvider);
    messages->showError(QStringLiteral("Device disconnected..."));
    messages->showError(QStringLiteral("Device disconnected..."));  // same text: not merged

    ASSERT_TRUE(host->isShowing());
    // The queue counts waiting messages only: two were raised, one is on show, so one is left.
    EXPECT_EQ(host->queueLength(), 1);
    EXPECT_EQ(host->currentKind(), MessageKind::error);
    // The bar lies across the bottom of the window.
    ASSERT_TRUE(waitUntil([&] { return host->geometry().bottom() == frame.rect().bottom(); }));
    EXPECT_EQ(host->width(), frame.width());
    // A pixel near the corner lies clear of the text and gives the bar's background.
    EXPECT_EQ(host->grab().toImage().pixelColor(2, 2), host->colorFor(MessageKind::error));
    EXPECT_EQ(host->colorFor(MessageKind::error), lightTheme().errorMessage);
    EXPECT_EQ(host->findChild<QLabel*>()->textFormat(), Qt::PlainText);

    test::spinFor(2500);  // the first one is not cut short
    ASSERT_EQ(log.shown.size(), 1u);

    ASSERT_TRUE(waitUntil([&] { return log.shown.size() == 2; }, 10000));
    EXPECT_GE(log.shown[1].atMs - log.shown[0].atMs, MessageBarHost::kDisplayMs);
    EXPECT_EQ(host->queueLength(), 0);
    EXPECT_EQ(log.shown[1].kind, MessageKind::error);

    ASSERT_TRUE(waitUntil([&] { return !host->isShowing(); }, 10000));
    // The log's clock is still running, so this is the time from the second bar's appearance until
    // it was seen hidden.
    EXPECT_GE(log.clock.elapsed() - log.shown[1].atMs, MessageBarHost::kDisplayMs);
    EXPECT_FALSE(host->isVisible());
}

TEST(Messages, InfoAndErrorAppearInTheOrderRaisedInTheirColours) {
    UiFixture f;
    MessageBarHost* host = f.showFrame().messageHost();
    ShownLog log(host);

    auto* messages = f.registry->read(snackBarProvider);
    messages->showInfo(QStringLiteral("Successfully exported data to /tmp/x.txt"));
    messages->showError(QStringLiteral("Could not export data to txt"));

    EXPECT_EQ(host->currentText(), QStringLiteral("Successfully exported data to /tmp/x.txt"));
    EXPECT_EQ(host->grab().toImage().pixelColor(2, 2), QColor(0xFF03A9F4));
    ASSERT_TRUE(waitUntil([&] { return log.shown.size() == 2; }, 10000));
    EXPECT_EQ(log.shown[0].kind, MessageKind::info);
    EXPECT_EQ(log.shown[1].text, QStringLiteral("Could not export data to txt"));
    EXPECT_EQ(log.shown[1].kind, MessageKind::error);
    EXPECT_EQ(host->grab().toImage().pixelColor(2, 2), lightTheme().errorMessage);
}

TEST(Messages, RaisedBeforeTheFrameExistsOrAfterItIsGoneAreDropped) {
    UiFixture f;
    auto* messages = f.registry->read(snackBarProvider);
    messages->showError(QStringLiteral("Cannot connect to device. Device is missing"));

    MessageBarHost* host = f.showFrame().messageHost();
    // Gives a message that had been kept back time to turn up before its absence is checked.
    test::spinFor(100);
    EXPECT_FALSE(host->isShowing());
    EXPECT_EQ(host->queueLength(), 0);
    EXPECT_EQ(messages->value()->host, host);

    // Destroying the frame has to clear the notifier's host pointer, or the next call would use a
    // deleted widget.
    f.frame.reset();
    EXPECT_EQ(messages->value()->host, nullptr);
    messages->showInfo(QStringLiteral("nobody sees this"));  // must not reach a dead host
}

}  // namespace
}  // namespace quillon
