/*
 * Sets up a shown window with the real command widgets and gives tests short ways to drive them.
 * Setup builds the widgets over one registry and stores the settings of a loopback link, but
 * leaves it closed, so that a test can also look at the offline state. A test then connects if it
 * needs to, acts on the widgets, and compares the holders' state with the bytes the peer received.
 * Dialogs block their caller, so work on an open dialog is queued before the dialog is opened.
 * Teardown closes a dialog that was left open and stops the repeating.
 */
#pragma once

#include "core/snack_bar_state_notifier.h"
#include "model/connection_settings.h"
#include "pages/command_pane/command_editor.h"
#include "pages/command_pane/repeat_dialog.h"
#include "pages/command_pane/repeat_strip.h"
#include "pages/status_bar/record_button.h"
#include "provider/capture_notifier.h"
#include "provider/comm_settings_notifier.h"
#include "provider/command_file_notifier.h"
#include "provider/device_connector.h"
#include "provider/program_settings_notifier.h"
#include "provider/repeat_notifier.h"
#include "support/recording_host.h"
#include "support/tcp_peer.h"
#include "support/ui_fixture.h"
#include "widgets/message_bar_host.h"
#include "widgets/overlay_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <functional>

namespace quillon::test {

// The command editor with the repeat strip below it and the record button,
// in a shown frame on the real holders over a temporary home, with a device
// on 127.0.0.1. Start-up has opened "New file".
class RepeatCaptureFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ui.showFrame();
        auto* messageBar = ui.frame->findChild<MessageBarHost*>();
        ASSERT_NE(messageBar, nullptr);
        // Copies what the real message bar shows into the recorder, so tests can count messages by
        // their text.
        QObject::connect(
            messageBar, &MessageBarHost::messageShown,
            [this](const QString& text, MessageKind kind) { messages.showMessage(text, kind); });
        auto* settings = registry().read(programSettingsProvider);
        ASSERT_TRUE(waitUntil([&] { return settings->isLoaded(); }));
        // One-byte line ends in both directions keep the byte counts simple: "rd 1" is 5 bytes on
        // the wire.
        registry().read(commSettingProvider)->txLineEnding(LineEnding::lf);
        registry().read(commSettingProvider)->rxLineEnding(LineEnding::lf);
        // A link that the peer closes has to stay closed for the tests that watch it end.
        registry().read(commSettingProvider)->autoReconnect(false);

        QWidget* home = ui.frame->home();
        auto* layout = new QVBoxLayout(home);
        editor = new CommandEditor(registry(), home);
        strip = new RepeatStrip(registry(), home);
        record = new RecordButton(registry(), home);
        layout->addWidget(editor, 1);
        layout->addWidget(strip);
        layout->addWidget(record, 0, Qt::AlignRight);
        editor->setFocus();
        // The tests type into the editor right away, so it has to be visible and hold the focus
        // first.
        ASSERT_TRUE(waitUntil([&] { return editor->isVisible() && editor->hasFocus(); }));

        ASSERT_TRUE(peer.isListening());
        auto link = std::make_shared<ConnectionSettings>();
        link->connType = ConnectionType::tcp;
        link->ipAddr = QStringLiteral("127.0.0.1");
        link->ipPort = peer.port();
        ASSERT_TRUE(QCoro::waitFor(connector()->setConnectionSettings(link, false)));
    }
    void TearDown() override {
        // A test that stopped at a failed assertion may leave its dialog open.
        if (OverlayDialog* open = OverlayDialog::top(ui.frame->home())) {
            open->closeDialog();
        }
        repeat()->stop();
    }

    // A failed ASSERT here leaves only this helper; the failure is recorded, but the calling test
    // runs on.
    void connectNow() {
        QCoro::waitFor(connector()->connect());
        ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
        ASSERT_TRUE(peer.waitForClient());
    }

    // Runs `open` (which waits for the dialog); `steps` run on the open
    // dialog's content and must close it. A dialog left open fails the test.
    void withDialog(const std::function<void()>& open,
                    const std::function<void(RepeatDialog*)>& steps) {
        bool ran = false;
        // Queued before `open` is called, because `open` returns only after the dialog has closed;
        // the timer fires in the event loop that runs meanwhile. The lambda uses this call's
        // locals by reference, so `open` must not return before it has run.
        QTimer::singleShot(0, ui.frame.get(), [&] {
            RepeatDialog* dialog = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                OverlayDialog* top = OverlayDialog::top(ui.frame->home());
                // The cast gives null for a dialog with other content, and the wait then goes on.
                dialog = top ? qobject_cast<RepeatDialog*>(top->content()) : nullptr;
                return dialog != nullptr;
            }));
            // Set before the steps run: it tells that the dialog appeared, not that the steps
            // passed.
            ran = true;
            steps(dialog);
            if (OverlayDialog* still = OverlayDialog::top(ui.frame->home())) {
                ADD_FAILURE() << "the steps left the dialog open";
                // Without this `open` would not return and the test would hang.
                still->closeDialog();
            }
        });
        open();
        EXPECT_TRUE(ran);
    }

    // Types with key events instead of setting the text, so the field goes through the same input
    // path as for a user. An empty text leaves the field cleared.
    static void setField(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    Registry& registry() { return *ui.registry; }
    DeviceConnector* connector() { return registry().read(connectionProvider); }
    RepeatNotifier* repeat() { return registry().read(repeatProvider); }
    CaptureNotifier* capture() { return registry().read(captureProvider); }

    UiFixture ui;
    RecordingHost messages;
    TcpPeer peer;
    // Children of the frame's home widget, which deletes them.
    CommandEditor* editor = nullptr;
    RepeatStrip* strip = nullptr;
    RecordButton* record = nullptr;
};

}  // namespace quillon::test
