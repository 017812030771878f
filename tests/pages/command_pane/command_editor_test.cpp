/*
 * Drives the command editor with key presses, pastes, menu actions, undo and scrolling, and checks
 * that the text in the field, the payloads in the store and the bytes at a TCP peer agree. Each
 * shown line becomes one stored line, and sending cuts comments off before it adds the line
 * ending. In hexadecimal mode the field shows byte pairs while the payloads hold the bytes
 * themselves, so several tests switch the mode and compare both sides. Tests that send call
 * connectDevice first, and their expected bytes end in "\n".
 */
#include "command_editor_fixture.h"

#include "pages/command_pane/command_highlighter.h"
#include "pages/command_pane/command_text_layout.h"
#include "view_logic/command_text.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QPaintEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>

#include <nlohmann/json.hpp>

#include <memory>
#include <random>

namespace quillon::test {
namespace {

TEST_F(CommandEditorTest, ANewFileWithoutLinesSendsOnlyTheLineEnding) {
    TcpPeer peer;
    connectDevice(peer);
    // A new file has no line list yet, which is a different state from a list with one empty line.
    // Enter must still send, and the sole byte expected is the line ending.
    ASSERT_FALSE(file()->cmdLines);
    key(Qt::Key_Return);
    EXPECT_EQ(deviceGot(peer, "\n"), QByteArray("\n"));
    EXPECT_EQ(editor->toPlainText(), QString());  // Enter inserts no line break
}

// Enter cuts the comment and the blanks before it, then adds the line ending: "AB // x" leaves
// "AB", so the peer gets 41 42 0A. A line with just a comment leaves nothing and still sends 0A.
// In hexadecimal mode the bytes 2F 2F are the characters //, so 41 2F 2F 42 stops after 41, while
// white bytes such as 20 or A0 at the ends are sent and not trimmed.
TEST_F(CommandEditorTest, EnterSendsTheCaretLineAsStored) {
    struct Case {
        const char* name;
        bool hex;
        QString keys;  // typed
        QString pasted;
        QByteArray sent;
    } cases[] = {
        {"text with a comment", false, "AB // x", {}, "AB\n"},
        {"a comment-only line", false, "# only a comment", {}, "\n"},
        {"hex pairs and a pasted comment", true, {}, "41 42 // x", "AB\n"},
        {"the lone pair 23", true, "23", {}, "#\n"},
        {"hex 2F 2F starts a comment", true, "412F2F42", {}, "A\n"},
        {"leading and trailing white bytes are data",
         true,
         "2009410DA0",
         {},
         "\x20\x09\x41\x0D\xA0\n"},
    };
    // One connection serves the whole table, and each expected value names just the bytes of its
    // own case.
    TcpPeer peer;
    connectDevice(peer);
    for (const Case& c : cases) {
        freshFile(c.hex);
        type(c.keys);
        if (!c.pasted.isEmpty()) {
            paste(c.pasted);
        }
        key(Qt::Key_Return);
        EXPECT_EQ(deviceGot(peer, c.sent), c.sent) << c.name;
    }
}

// Byte 23 is the character #, which would open a comment if it were stored bare. It is stored as
// the two characters \# instead; text mode shows that escape, hexadecimal mode turns it back into
// 23, and the peer receives a plain #.
TEST_F(CommandEditorTest, TheLonePair23IsStoredEscapedAndShownAsTyped) {
    TcpPeer peer;
    connectDevice(peer);
    freshFile(true);
    type("23");
    EXPECT_EQ(storedPayloads(), (QList<QByteArray>{"\\#"}));
    view->txAsHex(false);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("\\#"));
    view->txAsHex(true);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("23"));
    // The keypad key has a key code of its own, Key_Enter, and must send just as Key_Return does.
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(deviceGot(peer, "#\n"), QByteArray("#\n"));
}

TEST_F(CommandEditorTest, EnterRightAfterTypingSendsWhatTheFieldShows) {
    TcpPeer peer;
    connectDevice(peer);
    // No event loop turn between the keys: the lines must be stored already.
    type("AB");
    key(Qt::Key_Return);
    // Shift+Return breaks the line instead of sending it, so the peer sees nothing of this key.
    key(Qt::Key_Return, Qt::ShiftModifier);
    type("CD");
    key(Qt::Key_Return);
    // The caret goes from the end of "CD" up to the end of "AB". The X makes that line "ABX", so a
    // stale stored copy would show up as a second "AB".
    key(Qt::Key_Up);
    key(Qt::Key_End);
    type("X");
    key(Qt::Key_Return);
    EXPECT_EQ(deviceGot(peer, "AB\nCD\nABX\n"), QByteArray("AB\nCD\nABX\n"));
}

// The three selected lines are handled one by one: "AB # one" loses its comment, the empty line is
// skipped and "CD" follows, which gives 41 42 0A 43 44 0A. A single empty caret line does send its
// line ending, so the two ways of sending treat empty lines differently.
TEST_F(CommandEditorTest, ASelectionIsSentSplitAtCommentsWithoutEmptyLines) {
    TcpPeer peer;
    connectDevice(peer);
    type("AB # one");
    key(Qt::Key_Return, Qt::ShiftModifier);
    key(Qt::Key_Return, Qt::ShiftModifier);
    type("CD");
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(editor->textCursor().selectionStart(), 0);
    EXPECT_EQ(editor->textCursor().selectionEnd(), editor->toPlainText().size());
    key(Qt::Key_Return);
    EXPECT_EQ(deviceGot(peer, "AB\nCD\n"), QByteArray("AB\nCD\n"));
    // Enter must leave the selected text in place; a plain text field would replace it with a line
    // break.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("AB # one\n\nCD"));
}

TEST_F(CommandEditorTest, ContextMenuSendsTheLineBeforeTheCaretOrTheSelectionAsShown) {
    TcpPeer peer;
    connectDevice(peer);
    // Builds a new menu for each call, because the sends it offers depend on the caret and the
    // selection at that moment. Returns false when no action has this text, so a test can also
    // check that one is missing. The menu lives until the call returns, so the action is triggered
    // while its menu still exists.
    auto trigger = [&](const QString& text) {
        std::unique_ptr<QMenu> menu(editor->_buildQuillonContextMenu());
        QStringList ours;
        for (QAction* a : menu->actions()) {
            // "Send Repeatedly…" stands beside them; of the two sends, one at most.
            if (a->text() == "Send Line" || a->text() == "Send Selection") {
                ours << a->text();
            }
        }
        EXPECT_LE(ours.size(), 1);
        for (QAction* a : menu->actions()) {
            if (a->text() == text) {
                a->trigger();
                return true;
            }
        }
        return false;
    };

    type("ABCD");
    // Column 2 lies between B and C, so "CD" behind the caret is left out.
    caretAt(0, 2);
    ASSERT_TRUE(trigger("Send Line"));
    EXPECT_EQ(deviceGot(peer, "AB\n"), QByteArray("AB\n"));

    freshFile(true);
    type("414243");  // shown as "41 42 43 "
    // Column 5 is right behind the pair 42, so the text before the caret, "41 42", stands for two
    // bytes.
    caretAt(0, 5);
    ASSERT_TRUE(trigger("Send Line"));
    EXPECT_EQ(deviceGot(peer, "AB\n"), QByteArray("AB\n"));  // the bytes, not the digits

    caretAt(0, 0);
    EXPECT_FALSE(trigger("Send Line"));  // nothing before the caret

    // The selection takes in the trailing space of "41 42 43 ", which adds no byte to what is
    // sent.
    key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(trigger("Send Selection"));
    EXPECT_EQ(deviceGot(peer, "ABC\n"), QByteArray("ABC\n"));
}

TEST_F(CommandEditorTest, HexModeShowsStoredBytesAsPairs) {
    const QString path = store->commandFolder() + "shown.json";
    QDir().mkpath(store->commandFolder());
    QFile doc(path);
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    // In a raw string both backslashes reach the file as they stand, and JSON reads them as one,
    // so the first payload is the two characters \#.
    doc.write(R"({"cmdLines":[{"lineNo":1,"payload":"\\#"},{"lineNo":2,"payload":"// x"},)"
              R"({"lineNo":3,"payload":"AB"}],"scrollPosition":0.0})");
    // Closing flushes the buffered text; before that, loadFile could find a short or empty file.
    doc.close();
    ASSERT_TRUE(store->loadFile(path));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("\\#\n// x\nAB"));
    view->txAsHex(true);
    // The pairs are built from the payloads: the escaped # becomes 23, and a comment with no bytes
    // before it still gets its separating space, hence " // x". "AB" becomes "41 42" without the
    // trailing space that typing leaves.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("23\n // x\n41 42"));
    EXPECT_FALSE(file()->changed);  // the pairs read back as the same bytes
}

TEST_F(CommandEditorTest, SwitchingANewFileToHexGivesItOneEmptyLineAndMarksIt) {
    ASSERT_FALSE(file()->cmdLines);
    view->txAsHex(true);
    EXPECT_EQ(storedPayloads(), (QList<QByteArray>{""}));
    // Going from no list to a list with one empty line counts as a change, whereas a loaded file
    // with lines stays unmarked when the mode is switched.
    EXPECT_TRUE(file()->changed);
    EXPECT_TRUE(editor->isEnabled());
}

TEST_F(CommandEditorTest, HexTypingIsCorrectedInOneUndoStep) {
    freshFile(true);
    type("4142a");
    // The two full pairs get a space each, and the lone digit is just raised to upper case.
    // Position 7 is the end of the text.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("41 42 A"));
    EXPECT_EQ(editor->textCursor().position(), 7);
    caretAt(0, 1);
    // The 5 lands inside the first pair and gives "451 42 A". Grouping from the left splits the
    // run into "45" and "1", and the caret stays behind the 5, at position 2.
    type("5");
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("45 1 42 A"));
    EXPECT_EQ(editor->textCursor().position(), 2);
    // Neither character is a hexadecimal digit, and a single slash opens no comment, so both are
    // dropped.
    type("g/");
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("45 1 42 A"));
    // A digit standing alone counts as a byte with a zero in front: "1" is stored as 01 and "A" as
    // 0A.
    EXPECT_EQ(storedPayloads(), (QList<QByteArray>{QByteArray::fromHex("4501420A")}));

    freshFile(true);
    type("a");
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("A"));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->toPlainText(), QString());  // not the uncorrected "a"
    EXPECT_EQ(storedPayloads(), (QList<QByteArray>{""}));
}

TEST_F(CommandEditorTest, AHashOpensACommentThatIsKeptAsTyped) {
    freshFile(true);
    type("41# say 42 hi");
    // From the # on, characters stay as typed, so the 42 in the comment is not a byte. The space
    // before the # belongs to the display; the payload has the # directly after the A.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("41 # say 42 hi"));
    EXPECT_EQ(storedPayloads(), (QList<QByteArray>{"A# say 42 hi"}));
}

TEST_F(CommandEditorTest, BackspaceAndDeleteAreNotCorrected) {
    freshFile(true);
    type("4142");
    ASSERT_EQ(editor->toPlainText(), QStringLiteral("41 42 "));
    // If a deletion were corrected too, the space would come back at once and Backspace could
    // never get past it.
    key(Qt::Key_Backspace);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("41 42"));
    caretAt(0, 2);
    key(Qt::Key_Delete);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("4142"));
    EXPECT_EQ(editor->textCursor().position(), 2);
    // "4142" is one group now: it still stands for both bytes.
    EXPECT_EQ(storedPayloads(), (QList<QByteArray>{"AB"}));
}

// A paste in hexadecimal mode shows the pairs it stands for, and what the
// field shows is what is stored and sent.
TEST_F(CommandEditorTest, PastedHexTextBecomesThePairsItStandsFor) {
    // Odd digit counts depend on the form. A number with 0x is padded in front, so 0x1FF gives 01
    // FF, while bare digits pair up from the left, so 52455 gives 52 45 and a last 05. One word
    // that is not hexadecimal turns the whole paste into the bytes of its characters: in "41 zz
    // 42" even the 4 and the 1 become 34 31. Text behind // or # is exempt from that check.
    struct Case {
        QString typed;  // before the paste
        QString pasted;
        QString shown;
        QByteArray sent;
    } cases[] = {
        {{}, "524556", "52 45 56", "REV\n"},
        {{}, "DEADBEEF", "DE AD BE EF", "\xDE\xAD\xBE\xEF\n"},
        {{}, "deadbeef", "DE AD BE EF", "\xDE\xAD\xBE\xEF\n"},
        {{}, "52:45:56", "52 45 56", "REV\n"},
        {{}, "52-45-56", "52 45 56", "REV\n"},
        {{}, "0x52, 0x45,0x56", "52 45 56", "REV\n"},
        {{}, "0x1FF 0x5", "01 FF 05", "\x01\xFF\x05\n"},
        {{}, "52455", "52 45 05", "RE\x05\n"},
        // Not hexadecimal: the bytes of its characters, as shown.
        {{}, "41 zz 42", "34 31 20 7A 7A 20 34 32", "41 zz 42\n"},
        {{}, "REV", "52 45 56", "REV\n"},
        {{},
         "send 52 45 56 now",
         "73 65 6E 64 20 35 32 20 34 35 20 35 36 20 6E 6F 77",
         "send 52 45 56 now\n"},
        {{}, "41\t42 43", "41 42 43", "ABC\n"},
        {{}, "4142 // keep: 0x99", "41 42 // keep: 0x99", "AB\n"},
        {{}, "41 # zz", "41 # zz", "A\n"},
        {{},
         "1234567890ABCDEF01 41",
         "12 34 56 78 90 AB CD EF 01 41",
         "\x12\x34\x56\x78\x90\xAB\xCD\xEF\x01\x41\n"},
        {"41", "4243", "41 42 43", "ABC\n"},  // after a typed pair and its space
        {"4", "1", "41 ", "A\n"},             // one character is typing
    };
    TcpPeer peer;
    connectDevice(peer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted.toStdString());
        freshFile(true);
        type(c.typed);
        paste(c.pasted);
        EXPECT_EQ(editor->toPlainText(), c.shown);
        EXPECT_EQ(editor->textCursor().position(), editor->toPlainText().size());
        key(Qt::Key_Return);
        // Compared as hexadecimal text so that a failure prints unprintable bytes in readable
        // form.
        EXPECT_EQ(deviceGot(peer, c.sent).toHex(' '), c.sent.toHex(' '));
        // Shown again from the store: the same text.
        view->txAsHex(false);
        view->txAsHex(true);
        // Typing a pair leaves "41 " while the store gives "41", so spaces at the ends are
        // ignored.
        EXPECT_EQ(editor->toPlainText().trimmed(), c.shown.trimmed());
    }
}

TEST_F(CommandEditorTest, APasteInsideALineKeepsItsNeighboursApart) {
    freshFile(true);
    type("4142");
    caretAt(0, 3);  // before "42"
    // The new pairs need a space on their right as well, or 0B and 42 would run together into one
    // group.
    paste("0A0B");
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("41 0A 0B 42 "));
    // The literal is split because \x0BB would be read as one escape with three digits. The
    // payload is 41 0A 0B 42: a 0A entered as a pair is data and starts no new stored line.
    EXPECT_EQ(storedPayloads(), (QList<QByteArray>{"A\n\x0B"
                                                   "B"}));
    // Several lines, one undo step.
    freshFile(true);
    // Both "\r\n" and a bare "\n" count as one line break, so this makes three lines. A carriage
    // return left over would show up as an extra byte 0D.
    paste("0102\r\n0304 # x\n05");
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("01 02\n03 04 # x\n05"));
    EXPECT_EQ(storedPayloads(), (QList<QByteArray>{"\x01\x02", "\x03\x04# x", "\x05"}));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->toPlainText(), QString());
    // Inside a comment the text is comment text as pasted.
    freshFile(true);
    paste("41 # ");
    paste("see 0x42");
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("41 # see 0x42"));
}

// Text mode takes a paste as it is.
TEST_F(CommandEditorTest, TextModePastesAsIs) {
    freshFile(false);
    paste("524556 0x41");
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("524556 0x41"));
    EXPECT_EQ(storedPayloads(), (QList<QByteArray>{"524556 0x41"}));
}

// Another program rewrites the shown file: the field shows the new lines and
// the caret keeps its line.
TEST_F(CommandEditorTest, AReloadedFileIsShownWithTheCaretOnItsLine) {
    freshFile(false);
    type("one");
    key(Qt::Key_Return, Qt::ShiftModifier);
    type("two");
    key(Qt::Key_Return, Qt::ShiftModifier);
    type("three");
    // Saving puts the file on disk and clears its changed mark, so the rewrite below meets a file
    // without unsaved edits.
    key(Qt::Key_S, Qt::ControlModifier);
    caretAt(1, 2);
    // Opening for writing alone empties the file, so none of the old lines remain behind the new
    // text.
    QFile f(file()->path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"cmdLines":[{"lineNo":1,"payload":"ONE"},{"lineNo":2,"payload":"TWO!"},)"
            R"({"lineNo":3,"payload":"3"}],"scrollPosition":0.0})");
    f.close();
    // The new content reaches the field through the event loop some time after the write, so the
    // test polls for it.
    ASSERT_TRUE(waitUntil([&] { return editor->toPlainText() == "ONE\nTWO!\n3"; }));
    EXPECT_EQ(editor->textCursor().blockNumber(), 1);
    EXPECT_EQ(editor->textCursor().positionInBlock(), 2);
    EXPECT_FALSE(file()->changed);
}

// A stored line feed or carriage return is shown as its control picture, so
// every stored line is one shown line: Enter and "Send Line" send the bytes
// of the line they are on, and an edit stores every byte unchanged.
TEST_F(CommandEditorTest, StoredLineBreakBytesStayInsideTheirShownLine) {
    // Holds each byte value once, to show that none of them is lost or changed between file, field
    // and store.
    QByteArray every;
    for (int b = 0; b < 256; ++b) {
        every.append(static_cast<char>(b));
    }
    const QList<QByteArray> stored = {"A\nB", "C\rD\r\n", every};
    nlohmann::ordered_json doc;
    doc["cmdLines"] = nlohmann::ordered_json::array();
    for (qsizetype i = 0; i < stored.size(); ++i) {
        // Line numbers count from 1, the list index from 0.
        doc["cmdLines"].push_back(CmdLine{i + 1, stored[i]}.toMap());
    }
    doc["scrollPosition"] = 0.0;
    const QString path = store->commandFolder() + "breaks.json";
    QDir().mkpath(store->commandFolder());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromStdString(doc.dump()));
    out.close();
    ASSERT_TRUE(store->loadFile(path));

    // A raw 0A or 0D in the shown text would start a new block, and the count would exceed the
    // three stored lines.
    ASSERT_EQ(editor->document()->blockCount(), 3);
    EXPECT_EQ(editor->document()->findBlockByNumber(0).text(), QStringLiteral(u"A\u240AB"));
    EXPECT_EQ(editor->document()->findBlockByNumber(1).text(),
              QStringLiteral(u"C\u240DD\u240D\u240A"));
    // One character stands for one byte, so a caret column is also an offset into the payload.
    EXPECT_EQ(editor->document()->findBlockByNumber(2).text().size(), 256);

    TcpPeer peer;
    connectDevice(peer);
    // Enter ignores the caret column: from column 1 the whole line goes out. The 0D inside it
    // stays, and the 0D 0A at its end is trimmed.
    caretAt(1, 1);
    key(Qt::Key_Return);
    EXPECT_EQ(deviceGot(peer, "C\rD\n"), QByteArray("C\rD\n"));  // trimmed like any line
    // Column 3 is right behind the B. The menu sends what stands before the caret, here 41 0A 42,
    // and then the line ending.
    caretAt(0, 3);
    std::unique_ptr<QMenu> menu(editor->_buildQuillonContextMenu());
    QAction* sendLine = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->text() == "Send Line") {
            sendLine = a;
        }
    }
    ASSERT_NE(sendLine, nullptr);
    sendLine->trigger();
    EXPECT_EQ(deviceGot(peer, "A\nB\n"), QByteArray("A\nB\n"));

    // A key on the first line stores it anew; nothing is lost anywhere.
    caretAt(0, 3);
    // The key makes the editor read the line back from its shown text, so the control picture has
    // to turn into the byte 0A again.
    type("x");
    EXPECT_EQ(storedPayloads(), (QList<QByteArray>{"A\nBx", stored[1], stored[2]}));
    // Derives each block on its own and compares the result with the store, which reveals a line
    // whose shown text no longer stands for its payload.
    QList<QByteArray> derived;
    for (QTextBlock b = editor->document()->begin(); b.isValid(); b = b.next()) {
        derived.append(CommandText::deriveLine(b.blockNumber() + 1, b.text(), false).payload);
    }
    EXPECT_EQ(derived, storedPayloads());
}

// As in code editors, a right-click outside the selection first moves the
// caret to where it was made; one inside the selection keeps it.
TEST_F(CommandEditorTest, ARightClickOutsideTheSelectionMovesTheCaretThere) {
    TcpPeer peer;
    connectDevice(peer);
    type("first");
    key(Qt::Key_Return, Qt::ShiftModifier);
    type("second line");
    caretAt(0, 0);
    // Opens the menu as a mouse would: the column is turned into a point by way of the caret
    // rectangle, and the event goes directly to the viewport, which handles it before sendEvent
    // returns. The menu is then looked up among the visible top-level widgets; null means that
    // none opened.
    auto rightClickAt = [&](int line, int column) {
        QTextCursor at(editor->document()->findBlockByNumber(line));
        at.setPosition(at.position() + column);
        const QPoint pos = editor->cursorRect(at).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos,
                                editor->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(editor->viewport(), &event);
        QMenu* menu = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) {
                menu = m;
            }
        }
        return menu;
    };
    // Column 6 is right behind "second". The caret started on the first line, so "Send Line" can
    // send this word only if the click has moved it.
    QMenu* menu = rightClickAt(1, 6);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(editor->textCursor().blockNumber(), 1);
    EXPECT_EQ(editor->textCursor().positionInBlock(), 6);
    QAction* send = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->text() == "Send Line") {
            send = a;
        }
    }
    ASSERT_NE(send, nullptr);
    send->trigger();
    // Closed here so that the next search by visibility cannot find this menu again.
    menu->close();
    EXPECT_EQ(deviceGot(peer, "second\n"), QByteArray("second\n"));

    // Inside the selection: it stays, and the menu offers to send it.
    QTextCursor selection(editor->document()->findBlockByNumber(1));
    // Selects "seco", columns 0 to 4, so the click at column 2 falls inside.
    selection.setPosition(selection.position() + 4, QTextCursor::KeepAnchor);
    editor->setTextCursor(selection);
    menu = rightClickAt(1, 2);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(editor->textCursor().hasSelection());
    QStringList texts;
    for (QAction* a : menu->actions()) {
        texts << a->text();
    }
    EXPECT_TRUE(texts.contains("Send Selection"));
    menu->close();
}

TEST_F(CommandEditorTest, ControlSWritesTheShownFileToItsPathAndNoWindowShortcut) {
    int windowSaves = 0;
    // A window shortcut on the same keys competes with the editor. Qt would hand the key to the
    // shortcut if the editor did not claim it first, and the count would rise.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), ui.frame.get());
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++windowSaves; });

    type("AB");
    ASSERT_TRUE(file()->changed);
    key(Qt::Key_S, Qt::ControlModifier);
    // Compares the whole file byte for byte, so the order of the keys, the missing spaces and the
    // form "0.0" are fixed as well.
    EXPECT_EQ(readFile(file()->path),
              QByteArray(R"({"cmdLines":[{"lineNo":1,"payload":"AB"}],"scrollPosition":0.0})"));
    EXPECT_FALSE(file()->changed);
    EXPECT_EQ(windowSaves, 0);
}

// The line after "{" starts two columns further in than the 2 before it, so x stands at column 4.
// The next line starts at 4 too, until the "}" pulls it back to 2. The last line takes over that
// 2, and Tab brings it to 4.
TEST_F(CommandEditorTest, TypingAidsIndentAndTabs) {
    type("  {");
    key(Qt::Key_Return, Qt::ShiftModifier);
    type("x");
    key(Qt::Key_Return, Qt::ShiftModifier);
    type("}");
    key(Qt::Key_Return, Qt::ShiftModifier);
    key(Qt::Key_Tab);
    type("y");
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("  {\n    x\n  }\n    y"));
    EXPECT_EQ(storedPayloads(), (QList<QByteArray>{"  {", "    x", "  }", "    y"}));
}

TEST_F(CommandEditorTest, CommentsAreColouredAndNothingElse) {
    // In "AB // x" the comment starts at column 3 and runs 4 characters to the end of the line. An
    // escaped \# opens no comment, so that line must stay without colour.
    struct Case {
        QString line;
        int start, length;  // -1: no colour
    } cases[] = {{"AB // x", 3, 4}, {"AB # x", 3, 3}, {"A\\#B", -1, 0}, {"# x", 0, 3}};
    for (const Case& c : cases) {
        freshFile(false);
        type(c.line);
        const QTextBlock block = editor->document()->firstBlock();
        QList<QTextLayout::FormatRange> coloured;
        // The colours are read from the formats of the layout, which Qt keeps apart from the
        // character formats of the text itself.
        for (const auto& range : block.layout()->formats()) {
            if (range.format.foreground().color() == lightTheme().commentText) {
                coloured.append(range);
            } else {
                EXPECT_FALSE(range.format.hasProperty(QTextFormat::ForegroundBrush));
            }
        }
        if (c.start < 0) {
            EXPECT_TRUE(coloured.isEmpty()) << c.line.toStdString();
            continue;
        }
        // Guards the two index accesses below, which need exactly one range.
        ASSERT_EQ(coloured.size(), 1) << c.line.toStdString();
        EXPECT_EQ(coloured[0].start, c.start) << c.line.toStdString();
        EXPECT_EQ(coloured[0].length, c.length) << c.line.toStdString();
    }
}

TEST_F(CommandEditorTest, EuclidAtTheViewFontSizeWithTallLinesAndEvenDigits) {
    EXPECT_EQ(editor->font().family(), QStringLiteral("Euclid"));
    // family() returns the name that was asked for, QFontInfo the font Qt really found, so both
    // are checked.
    EXPECT_EQ(QFontInfo(editor->font()).family(), QFontInfo(QFont("Euclid")).family());
    EXPECT_EQ(editor->font().pointSizeF(), 13.0);  // points, as in the traffic views
    view->fontSize(20);
    EXPECT_EQ(editor->font().pointSizeF(), 20.0);

    type("41");
    key(Qt::Key_Return, Qt::ShiftModifier);
    type("42");
    const QTextBlock first = editor->document()->firstBlock();
    const qreal pitch = editor->document()->documentLayout()->blockBoundingRect(first).height();
    EXPECT_NEAR(pitch, first.layout()->lineAt(0).height() * 1.3, 0.01);
    EXPECT_GT(first.layout()->lineAt(0).y(), 0.0);  // the extra room is split above and below

    const QFontMetricsF metrics(editor->font());
    // Digits of equal width keep numbers in lines above each other aligned.
    for (char d = '1'; d <= '9'; ++d) {
        EXPECT_EQ(metrics.horizontalAdvance(QChar(d)), metrics.horizontalAdvance(QChar('0')));
    }
}

// Recolouring the line a key went into must not repaint every line of the
// field: with comments on every line that made each key cost a full repaint.
TEST_F(CommandEditorTest, AKeyInFrontOfACommentRepaintsItsLineNotTheWholeField) {
    QStringList lines;
    for (int i = 0; i < 100; ++i) {
        lines << QStringLiteral("AT+READ=%1 // tag").arg(i);
    }
    // Adds up the regions of the paint events; returning false lets the viewport paint as usual.
    struct PaintLog : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                painted += static_cast<QPaintEvent*>(e)->region();
            }
            return false;
        }
    } log;
    editor->viewport()->installEventFilter(&log);
    editor->setPlainText(lines.join('\n'));
    // In "AT+READ=5 // tag" the // starts at column 10, so the caret stands right before the
    // comment and one key moves it to 11.
    caretAt(5, 10);
    // The new text is painted in full once; only what follows counts.
    ASSERT_TRUE(waitUntil([&] { return log.painted.contains(editor->viewport()->rect()); }));
    log.painted = QRegion();
    type("x");
    ASSERT_TRUE(waitUntil([&] { return !log.painted.isEmpty(); }));
    // A third of the field leaves room for more than the one line, yet a full repaint exceeds it.
    EXPECT_LT(log.painted.boundingRect().height(), editor->viewport()->height() / 3);
    const QTextBlock block = editor->document()->findBlockByNumber(5);
    ASSERT_EQ(block.layout()->formats().size(), 1);
    EXPECT_EQ(block.layout()->formats()[0].start, 11);  // the comment moved with the key
}

TEST_F(CommandEditorTest, ScrollPositionIsKeptPerFileAcrossTabSwitches) {
    QStringList many;
    for (int i = 0; i < 300; ++i) {
        many << QString::number(i);
    }
    editor->setPlainText(many.join('\n'));
    const auto first = file();
    // Text set by code must reach the store just as typed text does.
    ASSERT_EQ(storedPayloads().size(), 300);
    editor->verticalScrollBar()->setValue(120);
    EXPECT_GT(first->scrollPosition, 0.0);
    const double stored = first->scrollPosition;

    QTest::mouseClick(bar->addButton(), Qt::LeftButton);
    ASSERT_NE(file(), first);
    EXPECT_EQ(editor->verticalScrollBar()->value(), 0);
    // Showing the new file moves the scroll bar to 0. That move must not be recorded for the first
    // file, or its position would be lost.
    EXPECT_EQ(first->scrollPosition, stored);

    ASSERT_TRUE(waitUntil([&] { return bar->tabs().size() == 2 && bar->tabs()[0]->isVisible(); }));
    QTest::mouseClick(bar->tabs()[0], Qt::LeftButton);
    ASSERT_EQ(file(), first);
    // A scroll bar cuts its value to its range, so 120 can be restored only once the range fits
    // the 300 lines again.
    EXPECT_TRUE(waitUntil([&] { return editor->verticalScrollBar()->value() == 120; }));
    EXPECT_EQ(first->scrollPosition, stored);
    EXPECT_FALSE(store->files()[1]->changed);  // scrolling marks nothing
}

TEST_F(CommandEditorTest, WithoutASelectedFileTheFieldIsEmptyAndDisabled) {
    type("AB");
    store->closeFile(file());
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_EQ(editor->toPlainText(), QString());
    QTest::mouseClick(bar->addButton(), Qt::LeftButton);
    EXPECT_TRUE(editor->isEnabled());
}

// Every kind of edit, anywhere, in both modes: the stored lines always equal
// the lines of the text the field shows.
TEST_F(CommandEditorTest, StoredLinesFollowEveryEditOfTheField) {
    for (bool hex : {false, true}) {
        freshFile(hex);
        // Fixed seeds repeat the same edits in each run, so a failing step number can be
        // reproduced.
        std::mt19937 random(hex ? 7 : 11);
        // Some pieces carry line breaks: "4\n2" tears a digit pair apart over two lines, and "#
        // c\n" opens a comment that ends with its line.
        const QStringList pieces = {"41", " ", "\n", "4\n2", "# c\n", "AB\n\nCD", "x", "0d 0a\n"};
        // Gives 0 to n - 1, so n must be above zero.
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        for (int step = 0; step < 300; ++step) {
            // characterCount() includes the closing paragraph separator, so one less is the last
            // valid caret position.
            const int size = editor->document()->characterCount() - 1;
            // A cursor on the document edits past the key handling; the default case below covers
            // edits made with keys.
            QTextCursor c(editor->document());
            switch (pick(5)) {
                case 0:
                case 1:
                    c.setPosition(pick(size + 1));
                    c.insertText(pieces[pick(static_cast<int>(pieces.size()))]);
                    break;
                case 2: {
                    const int from = pick(size + 1);
                    c.setPosition(from);
                    // Removes at most 7 characters. The end is capped at the text size, since a
                    // position past it is invalid.
                    c.setPosition(std::min(size, from + pick(8)), QTextCursor::KeepAnchor);
                    c.removeSelectedText();
                    break;
                }
                case 3:
                    editor->undo();
                    break;
                default:
                    caretAt(pick(editor->document()->blockCount()), 0);
                    type(pick(2) ? "4a" : "z");
                    break;
            }
            // The expected lines are derived anew from the full text, while the store has followed
            // the edits step by step. The first step where the two part ends the test.
            const auto expected = CommandText::deriveLines(editor->toPlainText(), hex);
            QList<QByteArray> payloads;
            for (const CmdLine& l : expected) {
                payloads.append(l.payload);
            }
            ASSERT_EQ(storedPayloads(), payloads) << "hex " << hex << " step " << step;
            // Inserted and removed lines shift those below them, so the numbers must still run
            // from 1 without gaps.
            for (size_t i = 0; i < file()->cmdLines->size(); ++i) {
                ASSERT_EQ((*file()->cmdLines)[i].lineNo, qint64(i) + 1) << step;
            }
        }
    }
}

}  // namespace
}  // namespace quillon::test
