// Sending repeatedly from the command editor, on real widgets and a real
// device on 127.0.0.1: Control+R and the context menu open "Send
// Repeatedly" for what Enter would send, refused values are explained under
// their field, Start needs a link, and the strip below the editor shows the
// progress and stops by its button, by Escape and with the link.

#include "repeat_capture_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextBlock>

namespace quillon {
namespace {

using test::waitUntil;

// Adds a fixed three-line text to the shared fixture, so the tests can tell one line, a selection
// and a removed comment apart by the bytes the peer receives.
class RepeatWidgets : public test::RepeatCaptureFixture {
protected:
    // Three lines; the caret on the second, which carries a comment.
    void writeCommands() {
        QTest::keyClicks(editor, "ver");
        // Shift with Return breaks the line; Return alone would send it.
        QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(editor, "rd 1 // first antenna");
        QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(editor, "wr 2");
        // Block numbers start at 0, so this is the start of the "rd 1" line.
        QTextCursor caret(editor->document()->findBlockByNumber(1));
        editor->setTextCursor(caret);
        // The text reaches the selected file with a delay, so a test may go on only once the file
        // holds the three lines.
        ASSERT_TRUE(waitUntil([&] {
            const auto file = registry().read(commandProvider)->selectedFile();
            return file && file->cmdLines && file->cmdLines->size() == 3;
        }));
    }
};

TEST_F(RepeatWidgets, ControlROpensTheDialogAndStartRepeatsTheCaretLineWithoutComments) {
    connectNow();
    writeCommands();
    withDialog([&] { QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier); },
               [&](RepeatDialog* dialog) {
                   EXPECT_EQ(dialog->titleLabel()->text(), "Send Repeatedly");
                   // The values a new dialog starts with: once a second, without limit.
                   EXPECT_EQ(dialog->intervalField()->text(), "1000");
                   EXPECT_EQ(dialog->timesField()->text(), "0");
                   EXPECT_FALSE(dialog->connectFirstLabel()->isVisible());
                   setField(dialog->intervalField(), "20");
                   setField(dialog->timesField(), "3");
                   QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
               });
    // Three times "rd 1\n", 5 bytes each, makes 15. The comment and the space before it are not
    // sent.
    ASSERT_TRUE(peer.waitForReceived(3 * 5, 10000));
    // Nobody presses stop here: the run has to end by itself after the third send.
    ASSERT_TRUE(waitUntil([&] { return !repeat()->sender().isRunning(); }));
    EXPECT_EQ(peer.received(), "rd 1\nrd 1\nrd 1\n");
    // The accepted values are kept in the holder as its settings.
    EXPECT_EQ(repeat()->settings(), (RepeatSettings{20, 3}));
    ASSERT_TRUE(waitUntil([&] { return !strip->isVisible(); }));
}

TEST_F(RepeatWidgets, TheStripShowsProgressAndItsButtonStops) {
    connectNow();
    writeCommands();
    withDialog([&] { QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier); },
               [&](RepeatDialog* dialog) {
                   setField(dialog->intervalField(), "10");
                   // Return in a field starts as the button does. The times field keeps its 0, so
                   // the run goes on until the strip's button ends it.
                   QTest::keyClick(dialog->intervalField(), Qt::Key_Return);
               });
    ASSERT_TRUE(waitUntil([&] { return strip->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return repeat()->sender().sentCount() >= 3; }));
    // Waits until the count in the text has moved past 1. The space after the 1 matters: without
    // it, counts such as 10 or 12 would be ruled out too.
    ASSERT_TRUE(waitUntil([&] {
        return strip->statusText().startsWith(
                   QString::fromUtf8("Sending \u201Crd 1\u201D every 10 ms: ")) &&
               !strip->statusText().startsWith(
                   QString::fromUtf8("Sending \u201Crd 1\u201D every 10 ms: 1 "));
    })) << strip->statusText().toStdString();
    EXPECT_EQ(strip->stopButton()->accessibleName(), "Stop repeating");
    QTest::mouseClick(strip->stopButton(), Qt::LeftButton);
    // No wait: the click must have stopped the sender by the time it returns.
    EXPECT_FALSE(repeat()->sender().isRunning());
    // What went before the stop arrives; nothing follows it.
    const qint64 sent = connector()->txCount();
    ASSERT_TRUE(peer.waitForReceived(sent));
    // 60 ms is six intervals of 10 ms, enough for a timer that was still running to send again.
    test::spinFor(60);
    EXPECT_EQ(connector()->txCount(), sent) << "sent after the stop";
    // The peer has exactly the bytes counted as sent, so nothing was lost and nothing came later.
    EXPECT_EQ(peer.received().size(), sent);
    ASSERT_TRUE(waitUntil([&] { return !strip->isVisible(); }));
}

TEST_F(RepeatWidgets, EscapeInTheEditorStops) {
    connectNow();
    writeCommands();
    // Started through the holder, without the dialog: Escape has to stop a repeat however it was
    // begun.
    ASSERT_TRUE(repeat()->start({"ver"}, 10, 0));
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(repeat()->sender().isRunning());
}

TEST_F(RepeatWidgets, TheEndOfTheLinkStopsWithAMessage) {
    connectNow();
    ASSERT_TRUE(repeat()->start({"ver"}, 10, 0));
    ASSERT_TRUE(waitUntil([&] { return strip->isVisible(); }));
    // The end comes from the device's side, and it is noticed only through the event loop, hence
    // the long wait that follows.
    peer.closeClient();
    ASSERT_TRUE(waitUntil([&] { return !repeat()->sender().isRunning(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return !strip->isVisible(); }));
    // Exactly one message, although a send falls due every 10 ms while the link is ending.
    EXPECT_TRUE(waitUntil([&] { return messages.count(RepeatNotifier::linkEndedMessage()) == 1; }))
        << messages.texts.join(" | ").toStdString();
}

// One row of the table below: the texts typed into the two fields, and which of them must be
// refused.
struct RefusedCase {
    const char* name;
    const char* interval;
    const char* times;
    bool intervalRefused;
    bool timesRefused;
};

class RefusedValues : public RepeatWidgets, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedValues, AreExplainedUnderTheirFieldAndNothingStarts) {
    const RefusedCase& c = GetParam();
    connectNow();
    writeCommands();
    withDialog([&] { QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier); },
               [&](RepeatDialog* dialog) {
                   setField(dialog->intervalField(), c.interval);
                   setField(dialog->timesField(), c.times);
                   QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
                   // The two messages are checked separately, so a refusal must not show under the
                   // field that is right.
                   EXPECT_EQ(dialog->intervalMessage()->isVisible(), c.intervalRefused);
                   EXPECT_EQ(dialog->timesMessage()->isVisible(), c.timesRefused);
                   // A refused value keeps the dialog open, so the user can mend it.
                   EXPECT_NE(OverlayDialog::top(ui.frame->home()), nullptr)
                       << "closed on a refused value";
                   EXPECT_FALSE(repeat()->sender().isRunning());
                   // Mending the value takes its message away.
                   if (c.intervalRefused) {
                       setField(dialog->intervalField(), "500");
                       EXPECT_FALSE(dialog->intervalMessage()->isVisible());
                   }
                   // The mended value is not used: cancelling ends the dialog with nothing
                   // started.
                   QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
               });
    EXPECT_FALSE(repeat()->sender().isRunning());
    // Still the defaults, so neither refused nor cancelled values are stored.
    EXPECT_EQ(repeat()->settings(), RepeatSettings{});
    EXPECT_TRUE(peer.received().isEmpty());
}

// The interval 9 is one below the 10 that other tests start with, and 3600001 is one millisecond
// over an hour. "1e3" is refused although it could be read as 1000, and 99999999999 does not fit
// in 32 bits. The last row expects both messages at once. The names become part of the test names,
// so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    RepeatDialog, RefusedValues,
    ::testing::Values(RefusedCase{"IntervalTooShort", "9", "0", true, false},
                      RefusedCase{"IntervalTooLong", "3600001", "0", true, false},
                      RefusedCase{"IntervalEmpty", "", "0", true, false},
                      RefusedCase{"IntervalNotANumber", "1e3", "0", true, false},
                      RefusedCase{"TimesNegative", "1000", "-1", false, true},
                      RefusedCase{"TimesFraction", "1000", "2.5", false, true},
                      RefusedCase{"TimesHuge", "1000", "99999999999", false, true},
                      RefusedCase{"Both", "x", "y", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RepeatWidgets, WithoutALinkStartIsDisabledAndTheDialogSaysConnectFirst) {
    // No connection is made here, unlike in the other tests.
    writeCommands();
    withDialog([&] { QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier); },
               [&](RepeatDialog* dialog) {
                   EXPECT_FALSE(dialog->startButton()->isEnabled());
                   EXPECT_TRUE(dialog->connectFirstLabel()->isVisible());
                   EXPECT_EQ(dialog->connectFirstLabel()->text(), "Connect first");
                   // Return in a field does not start either.
                   QTest::keyClick(dialog->intervalField(), Qt::Key_Return);
                   EXPECT_FALSE(repeat()->sender().isRunning());
                   // Connecting while it is open enables Start.
                   connectNow();
                   EXPECT_TRUE(dialog->startButton()->isEnabled());
                   EXPECT_FALSE(dialog->connectFirstLabel()->isVisible());
                   QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
               });
    EXPECT_FALSE(repeat()->sender().isRunning());
}

// A line with no command on it would repeat bare line endings: the dialog
// says there is nothing to send, and no way of pressing Start starts.
TEST_F(RepeatWidgets, AnEmptyOrCommentOnlyLineHasNothingToSendAndStartStaysDisabled) {
    connectNow();
    // The three kinds of line with nothing to send: empty, only a comment, and a comment after
    // spaces.
    for (const char* line : {"", "// only a note", "   // indented note"}) {
        SCOPED_TRACE(line);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, line);
        // Waits for the file to catch up with the typed line. An empty line may appear as no list,
        // an empty list or one empty payload; for the other two an empty list means the file is
        // not there yet. The payload is compared with its comment, which is therefore still part
        // of the stored line.
        ASSERT_TRUE(waitUntil([&] {
            const auto file = registry().read(commandProvider)->selectedFile();
            if (!file) {
                return false;
            }
            if (!file->cmdLines || file->cmdLines->empty()) {
                return QByteArray(line).isEmpty();
            }
            const auto& lines = *file->cmdLines;
            return lines.size() == 1 && lines.front().payload == QByteArray(line);
        }));
        withDialog([&] { QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier); },
                   [&](RepeatDialog* dialog) {
                       EXPECT_EQ(dialog->commandsLabel()->text(),
                                 RepeatDialog::nothingToSendText());
                       // The accessible name has to change along with the text, or a screen reader
                       // would announce something else.
                       EXPECT_EQ(dialog->commandsLabel()->accessibleName(),
                                 RepeatDialog::nothingToSendText());
                       EXPECT_FALSE(dialog->commandsLabel()->text().startsWith("Sends:"));
                       EXPECT_FALSE(dialog->startButton()->isEnabled());
                       // Linked, so "Connect first" would point the wrong way.
                       EXPECT_FALSE(dialog->connectFirstLabel()->isVisible());
                       QTest::keyClick(dialog->intervalField(), Qt::Key_Return);
                       // A click on a disabled button does nothing, so tryStart is also called
                       // directly: the dialog has to refuse by itself, not just through the
                       // button's state.
                       QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
                       EXPECT_FALSE(dialog->tryStart());
                       EXPECT_FALSE(repeat()->sender().isRunning());
                       QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
                   });
    }
    // The holder refuses as well when it is called without the dialog, for one empty command and
    // for several.
    EXPECT_FALSE(repeat()->start({QString()}, 100, 0));
    EXPECT_FALSE(repeat()->start({QString(), QString()}, 100, 0));
    test::spinFor(50);
    EXPECT_FALSE(repeat()->sender().isRunning());
    EXPECT_TRUE(peer.received().isEmpty()) << peer.received().toStdString();
}

TEST_F(RepeatWidgets, TheContextMenuOffersItForTheSelectionAsEnterWouldSendIt) {
    connectNow();
    writeCommands();
    QTextCursor selection(editor->document()->findBlockByNumber(0));
    // The anchor stays at the start of "ver" while the position moves down and then to the end of
    // the second line, so the selection covers the first two lines whole.
    selection.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor);
    selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    editor->setTextCursor(selection);
    // The caller owns the returned menu, so it is deleted when the test ends.
    std::unique_ptr<QMenu> menu(editor->_buildQuillonContextMenu());
    QAction* item = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QString::fromUtf8("Send Repeatedly\u2026")) {
            item = action;
        }
    }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    // Triggering the item opens the dialog and returns after it has closed, as withDialog needs.
    withDialog([&] { item->trigger(); },
               [&](RepeatDialog* dialog) {
                   setField(dialog->intervalField(), "10");
                   // One round sends each of the selected commands once: the number counts rounds,
                   // not single commands.
                   setField(dialog->timesField(), "1");
                   QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
               });
    // "ver\n" is 4 bytes and "rd 1\n" is 5, together 9.
    ASSERT_TRUE(peer.waitForReceived(9, 10000));
    // The selection's commands, comments removed, captured at the start.
    EXPECT_EQ(peer.received(), "ver\nrd 1\n");
}

TEST_F(RepeatWidgets, TheDialogsControlsAreNamedAndInTabOrder) {
    connectNow();
    writeCommands();
    withDialog([&] { QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier); },
               [&](RepeatDialog* dialog) {
                   EXPECT_EQ(dialog->intervalField()->accessibleName(), "Interval (ms):");
                   EXPECT_EQ(dialog->timesField()->accessibleName(), "Times:");
                   EXPECT_EQ(dialog->startButton()->accessibleName(), "Start");
                   EXPECT_EQ(dialog->cancelButton()->accessibleName(), "Cancel");
                   QWidget* chain[] = {dialog->intervalField(), dialog->timesField(),
                                       dialog->cancelButton(), dialog->startButton()};
                   // Compares three neighbouring pairs; Cancel comes before Start in the order.
                   for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
                       EXPECT_NE(chain[i]->focusPolicy() & Qt::TabFocus, 0) << i;
                       // The next widget that Tab stops at.
                       QWidget* next = chain[i]->nextInFocusChain();
                       // Skips widgets that Tab does not stop at and hidden ones. Coming back to
                       // the starting widget ends the walk, so a missing neighbour fails the check
                       // below instead of looping forever.
                       while (next != chain[i] &&
                              (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisible())) {
                           next = next->nextInFocusChain();
                       }
                       EXPECT_EQ(next, chain[i + 1]) << i;
                   }
                   // Escape has to close the dialog from a button too; withDialog fails the test
                   // if it stays open.
                   QTest::keyClick(dialog->cancelButton(), Qt::Key_Escape);
               });
}

}  // namespace
}  // namespace quillon
