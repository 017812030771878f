/*
 * Drives the icon bar with clicks and keys and compares what it shows with the state of the real
 * connector and command file holder beneath it. BarFixture builds the registry, a recorder for
 * messages and the bar, in that order, and every test makes its own. The connection tests talk to
 * a loopback peer or a closed local port and wait on the connector's state, since connecting takes
 * turns of the event loop. File choosers are replaced by a fake that records its calls and returns
 * queued answers. The remaining tests cover names, icons, Tab order and opening the dialogs from
 * the keyboard.
 */
#include "pages/icon_bar/icon_bar.h"
#include "core/registry.h"
#include "core/snack_bar_state_notifier.h"
#include "provider/command_file_notifier.h"
#include "provider/device_connector.h"
#include "support/recording_host.h"
#include "support/tcp_peer.h"
#include "support/test_env.h"
#include "widgets/icons.h"
#include "widgets/outlined_icon_button.h"
#include "widgets/overlay_dialog.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>

namespace quillon {
namespace {

using test::waitUntil;

// The icon bar alone in a window, over real holders in a temporary home.
struct BarFixture {
    // The message host is set before the bar exists, so no message can be missed. The wait matters
    // because a widget receives the keyboard focus only while its window is active.
    BarFixture() {
        registry->read(snackBarProvider)->value()->host = &messages;
        bar = std::make_unique<IconBar>(*registry);
        bar->resize(800, IconBar::kHeight);
        bar->show();
        bar->activateWindow();
        waitUntil([&] { return bar->isActiveWindow(); });
    }
    // The bar works on the registry by reference, so it is destroyed first. The registry follows
    // while the platform and the message host it was given are still alive.
    ~BarFixture() {
        bar.reset();
        registry.reset();
    }

    DeviceConnector* connector() { return registry->read(connectionProvider); }
    // Blocks until the settings are applied, with events still processed meanwhile, so callers can
    // check the bar on the next line. Nothing is saved; the settings hold only for this registry.
    void applyTcp(quint16 port) {
        auto settings = std::make_shared<ConnectionSettings>();
        settings->connType = ConnectionType::tcp;
        settings->ipAddr = QStringLiteral("127.0.0.1");
        settings->ipPort = port;
        QCoro::waitFor(connector()->setConnectionSettings(settings, /*saveSettings=*/false));
    }

    // The platform has to be declared before the registry, whose initializer uses it.
    test::TestPlatform platform;
    test::RecordingHost messages;
    std::unique_ptr<Registry> registry = std::make_unique<Registry>(platform.platform());
    std::unique_ptr<IconBar> bar;
};

// What the user sees of the connect button and the connection settings button.
struct Seen {
    QString text;
    bool connectEnabled;
    bool errorColour;
    bool settingsEnabled;
    // Needed both for EXPECT_EQ and for QList::contains, which looks for a state among the
    // recorded ones.
    bool operator==(const Seen&) const = default;
};

// GoogleTest prints values through this operator, so a failed comparison shows the fields instead
// of raw bytes.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << '"' << s.text.toStdString() << "\" enabled=" << s.connectEnabled
              << " error=" << s.errorColour << " settings=" << s.settingsEnabled;
}

// Reads the button's state from the widgets. Each call also checks that the palette agrees with
// the bar's own error flag and that a screen reader hears the text shown, so these hold in every
// state a test looks at.
Seen seen(const IconBar& bar) {
    const QPushButton* button = bar.connectButton();
    const bool error = button->palette().color(QPalette::Button) == lightTheme().error;
    EXPECT_EQ(error, bar.connectShowsError());
    EXPECT_EQ(button->accessibleName(), button->text());
    return {button->text(), button->isEnabled(), error,
            bar.connectionSettingsButton()->isEnabled()};
}

TEST(IconBarConnect, FollowsTheConnectorThroughEveryStateWithALoopbackPeer) {
    test::TcpPeer peer;
    ASSERT_TRUE(peer.isListening());
    BarFixture f;
    // Nothing configured: no interface, so the button cannot be pressed.
    EXPECT_EQ(seen(*f.bar), (Seen{"Connect", false, false, true}));

    f.applyTcp(peer.port());
    EXPECT_EQ(seen(*f.bar), (Seen{"Connect", true, false, true}));

    // Every state the connector goes through, as the bar shows it then.
    QList<Seen> states;
    // Connecting and disconnecting states may pass too quickly to be caught by polling, so they
    // are recorded on the signal. Slots run in the order they were connected, so whatever the bar
    // connected when it was built has run before this one reads it.
    QObject::connect(f.connector(), &Notifier::changed, f.bar.get(),
                     [&] { states.append(seen(*f.bar)); });

    QTest::mouseClick(f.bar->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] { return f.connector()->connectionState() == DeviceConnectionState::connected; }));
    ASSERT_TRUE(peer.waitForClient());
    // Only the presence of this state is required; other notifications before or after it are
    // allowed.
    EXPECT_TRUE(states.contains(Seen{"Connecting...", false, false, true}));
    EXPECT_EQ(seen(*f.bar), (Seen{"Disconnect", true, true, false}));
    // The error colour is what is drawn, not only what is set.
    const QImage image = f.bar->connectButton()->grab().toImage();
    // Six pixels from the left edge at half height: past the outline, and before the centred text.
    const QColor centre = image.pixelColor(6, image.height() / 2);
    EXPECT_EQ(centre.rgb(), QColor(0xFFFF667A).rgb()) << centre.name().toStdString();
    // With the keyboard focus its edge is outlined.
    f.bar->connectButton()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return f.bar->connectButton()->hasFocus(); }));
    const QImage focused = f.bar->connectButton()->grab().toImage();
    // Column 1 lies on the outline. The next check takes the same pixel from the picture made
    // before the button had the focus, where it still has the fill colour.
    EXPECT_EQ(focused.pixelColor(1, focused.height() / 2).rgb(), lightTheme().onSurface.rgb());
    EXPECT_EQ(image.pixelColor(1, image.height() / 2).rgb(), QColor(0xFFFF667A).rgb());

    // Forgets the states of connecting, so that what is found below comes from the disconnect.
    states.clear();
    QTest::mouseClick(f.bar->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] { return f.connector()->connectionState() == DeviceConnectionState::disconnected; }));
    EXPECT_TRUE(states.contains(Seen{"Disconnecting...", false, false, true}));
    EXPECT_EQ(seen(*f.bar), (Seen{"Connect", true, false, true}));
    const QColor after = f.bar->connectButton()->grab().toImage().pixelColor(6, image.height() / 2);
    // The error colour has red 255 and green 102, a difference of 153, so a limit of 40 tells it
    // apart without fixing the exact normal colour.
    EXPECT_LT(after.red() - after.green(), 40) << "no error colour once disconnected";
    EXPECT_TRUE(f.messages.texts.isEmpty()) << f.messages.texts.join("; ").toStdString();
}

// Waits for the message and for the state separately, so the test does not depend on which comes
// first.
TEST(IconBarConnect, ARefusedConnectionLeavesTheButtonReadyToTryAgain) {
    BarFixture f;
    f.applyTcp(test::closedLocalPort());
    QTest::mouseClick(f.bar->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !f.messages.texts.isEmpty(); }));
    ASSERT_TRUE(waitUntil(
        [&] { return f.connector()->connectionState() == DeviceConnectionState::disconnected; }));
    EXPECT_EQ(seen(*f.bar), (Seen{"Connect", true, false, true}));
}

TEST(IconBarFiles, SaveFileAsNeedsASelectedFileAndAsksWhereToSave) {
    BarFixture f;
    auto* commands = f.registry->read(commandProvider);
    EXPECT_FALSE(f.bar->saveFileAsButton()->isEnabled());
    EXPECT_TRUE(f.bar->openFileButton()->isEnabled());

    commands->addFile(QStringLiteral("probe"));
    EXPECT_TRUE(f.bar->saveFileAsButton()->isEnabled());
    const QString target = f.platform.documents->path() + QStringLiteral("/elsewhere.json");
    // The answer has to be queued before the click, because the fake chooser takes it while the
    // click is being handled.
    f.platform.dialogs->saveAnswers.push_back(target);
    QTest::mouseClick(f.bar->saveFileAsButton(), Qt::LeftButton);
    ASSERT_EQ(f.platform.dialogs->calls.size(), 1u);
    EXPECT_EQ(f.platform.dialogs->calls[0].kind, QStringLiteral("save"));
    EXPECT_TRUE(QFile::exists(target));
    // After saving elsewhere the open file belongs to the new path.
    EXPECT_EQ(commands->selectedFile()->path, target);

    commands->closeFile(commands->selectedFile());
    EXPECT_FALSE(f.bar->saveFileAsButton()->isEnabled());
}

TEST(IconBarFiles, OpenFileAsksForFilesEvenWithNoneOpen) {
    BarFixture f;
    QTest::mouseClick(f.bar->openFileButton(), Qt::LeftButton);  // the fake answers "cancel"
    ASSERT_EQ(f.platform.dialogs->calls.size(), 1u);
    EXPECT_EQ(f.platform.dialogs->calls[0].kind, QStringLiteral("open"));
    EXPECT_EQ(f.platform.dialogs->calls[0].extensions, QStringList{"json"});
}

TEST(IconBarAccess, EveryControlHasItsNameAndIconAndIsReachedWithTab) {
    BarFixture f;
    // Listed in the order Tab has to visit them; the loop below relies on it.
    const QList<QPair<QWidget*, QString>> controls = {
        {f.bar->connectButton(), "Connect"},
        {f.bar->connectionSettingsButton(), "Connection settings"},
        {f.bar->openFileButton(), "Open file"},
        {f.bar->saveFileAsButton(), "Save file as"},
        {f.bar->viewSettingsButton(), "View settings"},
        {f.bar->commSettingsButton(), "Communication settings"},
    };
    // Tab reaches enabled controls only: configure a link and open a file.
    f.applyTcp(test::closedLocalPort());
    f.registry->read(commandProvider)->addFile(QStringLiteral("probe"));
    f.bar->connectButton()->setFocus();
    for (int i = 0; i < controls.size(); ++i) {
        const auto& [widget, name] = controls[i];
        EXPECT_EQ(widget->accessibleName(), name);
        // The first control got the focus directly, so the loop presses Tab five times for six
        // controls. The entries from the second on are icon buttons, which is what makes the
        // static_cast valid.
        if (i > 0) {
            EXPECT_EQ(widget->toolTip(), name);
            auto* button = static_cast<OutlinedIconButton*>(widget);
            EXPECT_FALSE(button->icon().pixmap(20, 20).isNull()) << name.toStdString();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(QApplication::focusWidget(), widget) << name.toStdString();
    }
}

TEST(IconBarAccess, TheButtonsShowPicturesOfTheBundledSet) {
    BarFixture f;
    const std::pair<OutlinedIconButton*, IconName> pictures[] = {
        {f.bar->connectionSettingsButton(), IconName::cable},
        {f.bar->openFileButton(), IconName::openFile},
        {f.bar->saveFileAsButton(), IconName::floppy},
        {f.bar->viewSettingsButton(), IconName::eye},
        {f.bar->commSettingsButton(), IconName::gear},
    };
    for (const auto& [button, name] : pictures) {
        const std::string label = button->accessibleName().toStdString();
        // Compares the icon's name with the expected file, which tells apart two pictures that
        // would both pass the drawing check below.
        EXPECT_EQ(button->icon().name(), iconFile(name)) << label;
        const QImage picture = button->icon().pixmap(20, 20).toImage();
        ASSERT_FALSE(picture.isNull()) << label;
        // Something is drawn: not every pixel transparent.
        bool inked = false;
        for (int y = 0; y < picture.height() && !inked; ++y) {
            for (int x = 0; x < picture.width() && !inked; ++x) {
                inked = picture.pixelColor(x, y).alpha() > 0;
            }
        }
        EXPECT_TRUE(inked) << label;
    }
}

// Opening a dialog blocks in its own event loop until it closes, so the closing has to be arranged
// beforehand.
TEST(IconBarDialogs, EachOpensFromTheKeyboardAndTheSettingsFilesAreWrittenAfterEscape) {
    BarFixture f;
    struct Case {
        OutlinedIconButton* button;
        const char* file;  // written after the dialog closed; none for the connection
    };
    const Case cases[] = {
        {f.bar->connectionSettingsButton(), nullptr},
        {f.bar->viewSettingsButton(), "view_settings.json"},
        {f.bar->commSettingsButton(), "comm_settings.json"},
    };
    for (const Case& c : cases) {
        const std::string name = c.button->accessibleName().toStdString();
        const QString path =
            f.platform.documents->appDir() + QString::fromLatin1(c.file ? c.file : "");
        // The file must not exist yet, or finding it after Escape would prove nothing. The
        // connection case has no file and skips both checks.
        ASSERT_TRUE(!c.file || !QFile::exists(path)) << name;
        bool opened = false;
        // Queued before the key press below and run by the dialog's event loop, since keyClick
        // does not return until the dialog is closed.
        QTimer::singleShot(0, f.bar.get(), [&] {
            opened = waitUntil([&] { return OverlayDialog::top(f.bar.get()) != nullptr; });
            QWidget* target = QApplication::focusWidget();
            // Sends Escape to the focused widget as a keyboard would, or to the dialog itself if
            // nothing has the focus.
            QTest::keyClick(target ? target : OverlayDialog::top(f.bar.get()), Qt::Key_Escape);
        });
        c.button->setFocus();
        QTest::keyClick(c.button, Qt::Key_Space);  // returns once the dialog has closed
        EXPECT_TRUE(opened) << name;
        EXPECT_EQ(OverlayDialog::top(f.bar.get()), nullptr) << name;
        if (c.file) {
            EXPECT_TRUE(QFile::exists(path)) << name;
        }
    }
}

}  // namespace
}  // namespace quillon
