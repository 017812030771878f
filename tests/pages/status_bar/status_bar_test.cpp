/*
 * Checks a StatusBar, alone in its own window, against the connector and the received data behind
 * it. A test changes the settings, the link or the traffic through the registry's notifiers, and
 * the bar is expected to follow by itself; because updates may arrive through the event loop, most
 * results are polled with waitUntil(). What a click or key press must do at once is read without
 * waiting. The cases cover the target text, the counters and their layout, a narrow window,
 * keyboard use and the export with its folder dialog.
 */
#include "pages/status_bar/status_bar.h"
#include "support/chat_status_fixture.h"
#include "support/tcp_peer.h"
#include "widgets/elided_label.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillon {
namespace {

using test::waitUntil;

class StatusBarTest : public test::ResponseViewFixture {
protected:
    // The base fixture is constructed first, so the registry already exists here. A constructor
    // cannot use the ASSERT macros, which return from the function, hence the EXPECT.
    StatusBarTest() {
        bar = std::make_unique<StatusBar>(*registry);
        bar->resize(900, StatusBar::kHeight);
        bar->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
    }
    // The bar goes first because it was built on the registry, which belongs to the base fixture
    // and is destroyed after this body. A link still open is closed here and waited for, so none
    // is left to the next test.
    ~StatusBarTest() override {
        bar.reset();
        if (connector()->connectionState() == DeviceConnectionState::connected) {
            QCoro::waitFor(connector()->disconnect());
        }
    }

    // Hands the connector a fresh copy, so the caller's constant test case is not shared with it,
    // and does not save it.
    void apply(const ConnectionSettings& settings) {
        QCoro::waitFor(connector()->setConnectionSettings(
            std::make_shared<ConnectionSettings>(settings), /*saveSettings=*/false));
    }
    // Polls until the counters read exactly this text; false means that they did not get there in
    // time.
    bool shows(const QString& counters) {
        return waitUntil([&] { return bar->countersText() == counters; });
    }

    std::unique_ptr<StatusBar> bar;
};

// ---- What the bar says about the link ----

struct TargetCase {
    const char* name;
    // No value means that the settings are left untouched, to see what the bar shows from the
    // start.
    std::optional<ConnectionSettings> settings;
    bool serialIcon;
    QString target;
};

// Fields that do not belong to the connection type are passed as nullopt: a serial link has no
// host or port, a TCP link no serial port.
ConnectionSettings make(ConnectionType type, std::optional<QString> host, std::optional<int> port,
                        std::optional<QString> serialPort) {
    ConnectionSettings s;
    s.connType = type;
    s.ipAddr = std::move(host);
    s.ipPort = port;
    s.serialPort = std::move(serialPort);
    return s;
}

class StatusBarTarget : public StatusBarTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(StatusBarTarget, IconAndTargetFollowTheSettings) {
    const TargetCase& c = GetParam();
    if (c.settings) {
        apply(*c.settings);
    }
    // Only the target is waited for. With nothing configured it is a bare ":", the separator with
    // neither host nor port around it.
    ASSERT_TRUE(waitUntil([&] { return bar->targetText() == c.target; }))
        << bar->targetText().toStdString();
    EXPECT_EQ(bar->showsSerialIcon(), c.serialIcon);
    EXPECT_EQ(bar->dotColor(), StatusBar::kDisconnectedColor);
    EXPECT_EQ(bar->connectedSinceText(), "");
    EXPECT_EQ(bar->countersText(), "Rx: 0 byte / Tx: 0 byte");
}

INSTANTIATE_TEST_SUITE_P(
    Targets, StatusBarTarget,
    ::testing::Values(TargetCase{"nothingConfigured", std::nullopt, false, QStringLiteral(":")},
                      TargetCase{"serialPort",
                                 make(ConnectionType::serial, std::nullopt, std::nullopt,
                                      QStringLiteral("/dev/ttyUSB0")),
                                 true, QStringLiteral("/dev/ttyUSB0")},
                      TargetCase{"tcp",
                                 make(ConnectionType::tcp, QStringLiteral("127.0.0.1"), 4001,
                                      std::nullopt),
                                 false, QStringLiteral("127.0.0.1:4001")}),
    [](const auto& info) { return std::string(info.param.name); });

// A real link on loopback: the dot, the time and the counters follow it, and
// clearing zeroes the counters at once while the link stays.
TEST_F(StatusBarTest, FollowsARealConnectionAndClearsAtOnce) {
    test::TcpPeer peer;
    ASSERT_TRUE(peer.isListening());
    apply(make(ConnectionType::tcp, QStringLiteral("127.0.0.1"), peer.port(), std::nullopt));
    QCoro::waitFor(connector()->connect());
    ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    ASSERT_TRUE(peer.waitForClient());

    ASSERT_TRUE(waitUntil([&] { return bar->dotColor() == StatusBar::kConnectedColor; }));
    ASSERT_TRUE(connector()->connectedSince().has_value());
    // The expected text is built from the connector's own time, so no clock reading in the test
    // can differ by a second. The pattern below checks the shape separately: two digits for each
    // part, as in 07:05:09.
    const QString since =
        QStringLiteral("Connected since: ") +
        QLocale(QLocale::English, QLocale::UnitedStates)
            .toString(connector()->connectedSince()->time(), QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(bar->connectedSinceText(), since);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Connected since: \\d\\d:\\d\\d:\\d\\d$"))
                    .match(bar->connectedSinceText())
                    .hasMatch());

    QCoro::waitFor(connector()->sendCommand({QStringLiteral("ping")}));
    ASSERT_TRUE(peer.send("pong pong\r12\r"));
    // "pong pong" and "12" with a \r each make 9 + 1 + 2 + 1 = 13 bytes received. "ping" is 4
    // bytes, and the fifth is the line ending added on sending.
    ASSERT_TRUE(shows(QStringLiteral("Rx: 13 byte / Tx: 5 byte")));

    QTest::mouseClick(bar->clearButton(), Qt::LeftButton);
    // Read without waiting: the click itself has to zero the counters and empty the data, not a
    // later refresh.
    EXPECT_EQ(bar->countersText(), "Rx: 0 byte / Tx: 0 byte");
    EXPECT_EQ(data()->fullCollection().size(), 0);
    EXPECT_EQ(bar->connectedSinceText(), since);
    EXPECT_EQ(bar->dotColor(), StatusBar::kConnectedColor);

    QCoro::waitFor(connector()->disconnect());
    ASSERT_TRUE(waitUntil([&] { return bar->dotColor() == StatusBar::kDisconnectedColor; }));
    EXPECT_EQ(bar->connectedSinceText(), "");
}

// ---- The counters ----

// Counts the band's layout passes.
struct LayoutCounter : QObject {
    // Returns false so that the band still gets the event; the filter only looks on.
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::LayoutRequest ? 1 : 0;
        return false;
    }
    int count = 0;
};

// Counters that move with the traffic repaint their own label: the band is
// laid out again only when their room changes, which happens in steps, and
// the whole text always fits.
TEST_F(StatusBarTest, MovingCountersKeepTheirRoomAndAlwaysFit) {
    QLabel* counters = nullptr;
    for (QLabel* label : bar->findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("Rx:"))) {
            counters = label;
        }
    }
    ASSERT_NE(counters, nullptr);
    // Delivers layout requests left over from showing the window, which would otherwise be counted
    // below.
    QCoreApplication::processEvents();
    LayoutCounter layouts;
    bar->installEventFilter(&layouts);
    const QToolButton* clear = bar->clearButton();

    constexpr int kSteps = 30;
    int roomChanges = 0;
    int width = counters->width();
    for (int step = 1; step <= kSteps; ++step) {
        // The total runs from 41 to 41 * 30 = 1230, so the text grows from two digits to four
        // while the width is compared at each step.
        connector()->addRxCount(41);
        const QString text = QStringLiteral("Rx: %1 byte / Tx: 0 byte").arg(41 * step);
        ASSERT_TRUE(shows(text)) << bar->countersText().toStdString();
        QCoreApplication::processEvents();  // any layout pass it asked for
        EXPECT_GE(counters->width(), counters->fontMetrics().horizontalAdvance(text)) << step;
        EXPECT_LE(counters->geometry().right(), clear->geometry().left()) << step;
        if (counters->width() != width) {
            ++roomChanges;
            width = counters->width();
        }
    }
    // From one digit to four: a few steps of room, not one per text.
    EXPECT_LE(roomChanges, 4);
    // One pass more than the room changes is allowed, for a request that leaves the width as it
    // was.
    EXPECT_LE(layouts.count, roomChanges + 1) << roomChanges << " room changes";
    bar->removeEventFilter(&layouts);
}

// ---- The buttons ----

// In a 400-pixel window the target keeps its end (the port, the device's
// name), which tells links apart; the whole of it is in the tooltip and the
// name a screen reader hears.
TEST_F(StatusBarTest, AtFourHundredPixelsTheTargetKeepsItsEndAndTellsAllOfIt) {
    bar->resize(400, StatusBar::kHeight);
    struct Case {
        ConnectionSettings settings;
        QString target, end;
    };
    const Case cases[] = {
        {make(ConnectionType::tcp, "192.168.100.200", 4001, std::nullopt), "192.168.100.200:4001",
         ".200:4001"},
        {make(ConnectionType::serial, std::nullopt, std::nullopt,
              "/dev/serial/by-id/usb-Orvanta_Reader_4711-if00-port0"),
         "/dev/serial/by-id/usb-Orvanta_Reader_4711-if00-port0", "port0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        apply(c.settings);
        ASSERT_TRUE(waitUntil([&] { return bar->targetText() == c.target; }));
        auto* label = dynamic_cast<ElidedLabel*>(bar->targetLabel());
        ASSERT_NE(label, nullptr);
        // Lets the label take its new width and shorten its text before shownText() is read.
        QCoreApplication::processEvents();
        EXPECT_TRUE(label->shownText().endsWith(c.end)) << label->shownText().toStdString();
        EXPECT_EQ(label->toolTip(), c.target);
        EXPECT_EQ(label->accessibleName(), c.target);
        // Everything else of the bar still fits beside it.
        for (QWidget* w : {static_cast<QWidget*>(bar->exportButton()),
                           static_cast<QWidget*>(bar->clearButton())}) {
            // right() is the last pixel inside the widget, so in a bar 400 wide it may be 399 at
            // most.
            EXPECT_LE(w->geometry().right(), bar->width() - 1);
        }
    }
}

TEST_F(StatusBarTest, ButtonsAreNamedAndReachableByTab) {
    EXPECT_EQ(bar->exportButton()->accessibleName(), "Export");
    EXPECT_EQ(bar->clearButton()->accessibleName(), "Clear");
    EXPECT_EQ(bar->exportButton()->toolTip(), "");
    bar->exportButton()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return bar->exportButton()->hasFocus(); }));
    // The key goes to whichever widget has the focus, so this checks the real tab order from
    // Export to Clear.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(bar->clearButton()->hasFocus());
    // Space presses the focused button.
    receive(3);
    ASSERT_EQ(data()->fullCollection().size(), 3);
    QTest::keyClick(bar->clearButton(), Qt::Key_Space);
    EXPECT_EQ(data()->fullCollection().size(), 0);
}

TEST_F(StatusBarTest, ExportCancelledDoesNothing) {
    receive(2);
    // No folder has been queued in folderAnswers, which makes the dialog behave as cancelled. The
    // recorded call proves that it was asked at all.
    QTest::mouseClick(bar->exportButton(), Qt::LeftButton);
    ASSERT_EQ(platform.dialogs->calls.size(), 1u);
    EXPECT_EQ(platform.dialogs->calls[0].title, "Select save location");
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_EQ(data()->fullCollection().size(), 2);
}

TEST_F(StatusBarTest, ExportWritesTheLinesToTheChosenFolder) {
    receive(2);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    platform.dialogs->folderAnswers.push_back(folder.path());
    // Without timestamps the file's content is known beforehand and can be compared byte for byte.
    view()->tsFormat(TimestampFormat::none);
    QTest::mouseClick(bar->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !messages.texts.isEmpty(); }));
    // The start of the file name is not fixed, so the file is found by its ending. Its lines are
    // joined by \n with none after the last.
    const QStringList files = QDir(folder.path()).entryList({QStringLiteral("*_rx-data.txt")});
    ASSERT_EQ(files.size(), 1);
    QFile file(folder.filePath(files[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "Response: line 1\nResponse: line 2");
    EXPECT_EQ(messages.texts.front(),
              QStringLiteral("Successfully exported data to ") + folder.filePath(files[0]));
}

}  // namespace
}  // namespace quillon
