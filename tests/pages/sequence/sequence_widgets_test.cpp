// Running a sequence from the command editor on real widgets over a device
// on 127.0.0.1: F5 and the context menu's "Run Sequence" run the file or the
// selection, the strip shows the line, what it waits for and the time left,
// the running line is marked, Escape and "Stop" (every way of pressing it)
// stop, and directives are coloured as their own class in both themes.

#include "core/snack_bar_state_notifier.h"
#include "model/connection_settings.h"
#include "pages/command_pane/command_editor.h"
#include "pages/command_pane/command_highlighter.h"
#include "pages/command_pane/sequence_strip.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/program_settings_notifier.h"
#include "provider/sequence_notifier.h"
#include "support/activation.h"
#include "support/recording_host.h"
#include "support/scripted_peer.h"
#include "support/ui_fixture.h"
#include "widgets/message_bar_host.h"
#include "widgets/theme.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <cmath>

namespace quillon::test {
namespace {

// Puts a CommandEditor and a SequenceStrip on the frame's home page, with a ScriptedPeer on
// loopback at the other end of the link. The two widgets are plain pointers because their parent,
// the home page, deletes them.
class SequenceWidgets : public ::testing::Test {
protected:
    void SetUp() override {
        ui.showFrame();
        auto* messageBar = ui.frame->findChild<MessageBarHost*>();
        ASSERT_NE(messageBar, nullptr);
        QObject::connect(
            messageBar, &MessageBarHost::messageShown,
            [this](const QString& text, MessageKind kind) { messages.showMessage(text, kind); });
        auto* settings = registry().read(programSettingsProvider);
        ASSERT_TRUE(waitUntil([&] { return settings->isLoaded(); }));
        registry().read(commSettingProvider)->autoReconnect(false);
        QWidget* home = ui.frame->home();
        auto* layout = new QVBoxLayout(home);
        editor = new CommandEditor(registry(), home);
        strip = new SequenceStrip(registry(), editor, home);
        layout->addWidget(editor, 1);
        layout->addWidget(strip);
        editor->setFocus();
        // Focus arrives through the event loop, so it is awaited: the keyboard tests depend on it.
        // A failed ASSERT in SetUp() keeps the test body from running.
        ASSERT_TRUE(waitUntil([&] { return editor->isVisible() && editor->hasFocus(); }));
        auto link = std::make_shared<ConnectionSettings>();
        link->connType = ConnectionType::tcp;
        link->ipAddr = QStringLiteral("127.0.0.1");
        link->ipPort = peer.port();
        ASSERT_TRUE(QCoro::waitFor(
            registry().read(connectionProvider)->setConnectionSettings(link, false)));
        QCoro::waitFor(registry().read(connectionProvider)->connect());
        // The client side can be connected before the peer has accepted it, so both ends are
        // awaited before a test sends.
        ASSERT_TRUE(waitUntil([&] { return peer.hasClient(); }));
    }
    // Stops a run that a failed test left waiting, while the editor, the strip and the peer still
    // exist.
    void TearDown() override { sequence()->stop(); }

    // Replaces the whole text through key events. Breaks are Shift+Return and go in before each
    // line but the first, so "A\nB" becomes A, Shift+Return, B with no empty line at the end.
    void type(const QString& text) {
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
            }
            QTest::keyClicks(editor, lines[i]);
        }
    }
    // Counts lines from 1, as the strip does, and returns 0 when nothing is marked. It takes the
    // first extra selection as the mark, so another selection put in front of it would be reported
    // instead.
    int markedLine() const {
        const auto marks = editor->extraSelections();
        return marks.isEmpty() ? 0 : marks.front().cursor.blockNumber() + 1;
    }

    Registry& registry() { return *ui.registry; }
    SequenceNotifier* sequence() { return registry().read(sequenceProvider); }

    UiFixture ui;
    RecordingHost messages;
    ScriptedPeer peer;
    CommandEditor* editor = nullptr;
    SequenceStrip* strip = nullptr;
};

TEST_F(SequenceWidgets, F5RunsTheFileAndTheStripFollowsIt) {
    peer.answer("VER", {"V1"});
    type(QStringLiteral("VER\n#! expect V1\n#! wait 50\n#! expect NEVER within 20000\nNEXT"));
    EXPECT_FALSE(strip->isVisible());
    QTest::keyClick(editor, Qt::Key_F5);
    ASSERT_TRUE(
        waitUntil([&] { return strip->statusText().startsWith(QStringLiteral("Line 4")); }));
    EXPECT_TRUE(strip->isVisible());
    // Accepts 20.0 or 19.0 to 19.9, since up to a second may pass between the start of the wait
    // and this reading.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Line 4: waiting for \u201CNEVER\u201D, "
                                                  "(20\\.0|19\\.\\d) s left$"))
                    .match(strip->statusText())
                    .hasMatch())
        << strip->statusText().toStdString();
    EXPECT_EQ(markedLine(), 4);
    // The time left counts down while nothing arrives.
    const QString before = strip->statusText();
    ASSERT_TRUE(waitUntil([&] { return strip->statusText() != before; }));
    // Editing meanwhile changes nothing the run sends.
    QTest::keyClicks(editor, QStringLiteral("X"));
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !strip->isVisible(); }));
    EXPECT_EQ(markedLine(), 0);
    EXPECT_EQ(messages.texts.last(), QStringLiteral("Sequence stopped at line 4"));
    EXPECT_EQ(peer.commands(), QList<QByteArray>{"VER"});
}

TEST_F(SequenceWidgets, TheContextMenuRunsTheSelectedLines) {
    peer.answer("B", {"OK"});
    type(QStringLiteral("A\nB\n#! expect OK\nC"));
    QTextCursor cursor(editor->document()->findBlockByNumber(1));
    cursor.setPosition(editor->document()->findBlockByNumber(3).position(),
                       QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    QMenu* menu = editor->_buildQuillonContextMenu();
    QAction* run = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Run Sequence")) {
            run = action;
        }
    }
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->shortcut(), QKeySequence(Qt::Key_F5));
    run->trigger();
    delete menu;
    // isRunning() alone could be false before the run has begun; the message shows that it has
    // also ended.
    ASSERT_TRUE(waitUntil([&] { return !sequence()->isRunning() && !messages.texts.isEmpty(); }));
    EXPECT_TRUE(messages.texts.last().startsWith(QStringLiteral("Sequence passed in ")))
        << messages.texts.join(" | ").toStdString();
    EXPECT_EQ(peer.commands(), QList<QByteArray>{"B"});
}

class SequenceStopWays : public SequenceWidgets,
                         public ::testing::WithParamInterface<Activation> {};

TEST_P(SequenceStopWays, StopEndsTheRun) {
    // The 30 second wait keeps the run alive until the button is pressed. The outcome is checked
    // as well, because a run that passed or failed would also no longer be running.
    type(QStringLiteral("A\n#! wait 30000"));
    QTest::keyClick(editor, Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return strip->isVisible(); }));
    EXPECT_EQ(strip->stopButton()->accessibleName(), QStringLiteral("Stop"));
    activate(strip->stopButton(), GetParam());
    ASSERT_TRUE(waitUntil([&] { return !sequence()->isRunning(); }));
    EXPECT_EQ(sequence()->runner().lastResult().outcome, SequenceResult::Outcome::stopped);
}

INSTANTIATE_TEST_SUITE_P(Ways, SequenceStopWays, ::testing::ValuesIn(allActivations()),
                         [](const auto& info) {
                             std::string name = activationName(info.param);
                             // GoogleTest does not accept spaces in the names of parameterised
                             // tests.
                             std::erase(name, ' ');
                             return name;
                         });

TEST_F(SequenceWidgets, DirectivesAreColouredAsTheirOwnClassInBothThemes) {
    type(QStringLiteral("INV # plain\n#! wait 10"));
    QTextBlock plain = editor->document()->findBlockByNumber(0);
    QTextBlock step = editor->document()->findBlockByNumber(1);
    // A syntax highlighter keeps its colours in the block layout's format ranges, not in the
    // document's own character formats, so they are looked up there. An invalid colour means that
    // no range covers the column.
    auto colourAt = [](const QTextBlock& block, int column) {
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            if (column >= range.start && column < range.start + range.length) {
                return range.format.foreground().color();
            }
        }
        return QColor();
    };
    for (const Theme* theme : {&lightTheme(), &darkTheme()}) {
        editor->document()->findChild<CommandHighlighter*>()->setDirectiveColour(
            theme->directiveText);
        // Column 3 is the w of "wait"; column 5 of the other line is the space after its #, inside
        // the plain comment. Both are read right after the setter, so recolouring has to be
        // finished when it returns.
        EXPECT_EQ(colourAt(step, 3), theme->directiveText);
        EXPECT_NE(colourAt(plain, 5), theme->directiveText);
        EXPECT_NE(theme->directiveText, theme->commentText);
        // Readable on the field and on the running line's mark.
        auto luminance = [](const QColor& c) {
            auto channel = [](double v) {
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
                   0.0722 * channel(c.blueF());
        };
        // White on black gives (1 + 0.05) / (0 + 0.05) = 21 and equal colours give 1; taking the
        // larger luminance first makes the order of the arguments irrelevant.
        auto contrast = [&](const QColor& a, const QColor& b) {
            const double la = luminance(a), lb = luminance(b);
            return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
        };
        EXPECT_GE(contrast(theme->directiveText, theme->surface), 4.5);
        EXPECT_GE(contrast(theme->directiveText, theme->runningLine), 4.5);
        EXPECT_GE(contrast(theme->onSurface, theme->runningLine), 4.5);
    }
}

}  // namespace
}  // namespace quillon::test
