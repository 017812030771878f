/*
 * Sets up the command pane for tests and gives them short ways to type, place the caret and read
 * back what was stored or written. SetUp takes the notifiers from the registry and builds the tab
 * bar and the editor on that same registry, so a key sent to the editor shows up in
 * storedPayloads(). Tests that send have to call useDevice() with a peer first.
 */
#pragma once

#include "core/snack_bar_state_notifier.h"
#include "model/connection_settings.h"
#include "pages/command_pane/command_editor.h"
#include "pages/command_pane/command_tab.h"
#include "pages/command_pane/command_tab_bar.h"
#include "provider/comm_settings_notifier.h"
#include "provider/command_file_notifier.h"
#include "provider/device_connector.h"
#include "provider/program_settings_notifier.h"
#include "provider/view_settings_notifier.h"
#include "support/recording_host.h"
#include "support/tcp_peer.h"
#include "support/ui_fixture.h"
#include "widgets/message_bar_host.h"
#include "widgets/theme.h"

#include <QFile>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace quillon::test {

// The command pane as the program builds it: the tab bar above the editor in
// a shown frame, on the real holders over a temporary home. Start-up has
// opened "New file".
class CommandSideFixture : public ::testing::Test {
protected:
    void SetUp() override {
        registerEuclidFont();
        ui.showFrame();
        // The frame's own message bar shows them; keep what it shows.
        auto* messageBar = ui.frame->findChild<MessageBarHost*>();
        ASSERT_NE(messageBar, nullptr);
        QObject::connect(
            messageBar, &MessageBarHost::messageShown,
            [this](const QString& text, MessageKind kind) { messages.showMessage(text, kind); });
        settings = registry().read(programSettingsProvider);
        // Loading finishes in the event loop; the widgets are built only after it, so they start
        // from loaded settings.
        ASSERT_TRUE(waitUntil([&] { return settings->isLoaded(); }));
        store = registry().read(commandProvider);
        view = registry().read(viewSettingProvider);
        commSettings = registry().read(commSettingProvider);
        // Fixes the line ending, so expected bytes can end in "\n".
        commSettings->txLineEnding(LineEnding::lf);

        QWidget* home = ui.frame->home();
        auto* layout = new QVBoxLayout(home);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The frame's home widget is the parent and deletes both; the members only point to them.
        bar = new CommandTabBar(registry(), home);
        editor = new CommandEditor(registry(), home);
        layout->addWidget(bar);
        layout->addWidget(editor, 1);
        editor->setFocus();
        // Focus arrives with a later window event, so wait for it before a test types.
        ASSERT_TRUE(waitUntil([&] { return editor->isVisible() && editor->hasFocus(); }));
    }

    Registry& registry() { return *ui.registry; }
    std::shared_ptr<CommandFile> file() const { return store->selectedFile(); }

    // Points the connector at `peer`; the first send connects.
    void useDevice(TcpPeer& peer) {
        ConnectionSettings s;
        s.connType = ConnectionType::tcp;
        s.ipAddr = QStringLiteral("127.0.0.1");
        s.ipPort = peer.port();
        // Runs the event loop until the coroutine has finished. A failure here leaves this helper
        // only, not the calling test.
        ASSERT_TRUE(QCoro::waitFor(
            registry()
                .read(connectionProvider)
                ->setConnectionSettings(std::make_shared<ConnectionSettings>(s), false)));
    }

    void type(const QString& keys) { QTest::keyClicks(editor, keys); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(editor, k, mods);
    }
    // Puts the caret at `line` (0-based), `column`.
    void caretAt(int line, int column) {
        QTextCursor c(editor->document()->findBlockByNumber(line));
        // The column is not cut to the line: one past its end lands in a following line.
        c.setPosition(c.position() + column);
        editor->setTextCursor(c);
    }
    QList<QByteArray> storedPayloads() const {
        QList<QByteArray> out;
        // No file and a file without a line list both give an empty list; one empty line gives a
        // list with one empty entry.
        if (file() && file()->cmdLines) {
            for (const CmdLine& l : *file()->cmdLines) {
                out.append(l.payload);
            }
        }
        return out;
    }
    static QByteArray readFile(const QString& path) {
        QFile f(path);
        // A file that cannot be opened reads as empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    UiFixture ui;
    RecordingHost messages;
    ProgramSettingsNotifier* settings = nullptr;
    CommandFileNotifier* store = nullptr;
    ViewSettingsNotifier* view = nullptr;
    CommSettingsNotifier* commSettings = nullptr;
    CommandTabBar* bar = nullptr;
    CommandEditor* editor = nullptr;
};

}  // namespace quillon::test
