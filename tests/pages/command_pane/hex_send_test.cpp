// Hexadecimal mode sends the bytes the pairs stand for on every path, keeps
// data bytes that are white space, and turns every way text comes in into
// pairs, on the real widget with a device on loopback.
#include "command_editor_fixture.h"

#include "pages/command_pane/repeat_dialog.h"
#include "provider/repeat_notifier.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>

namespace quillon::test {
namespace {

// In hexadecimal mode every way of sending takes the bytes the pairs stand
// for: what the device receives is the same whichever way a line goes.
TEST_F(CommandEditorTest, EveryHexSendGivesTheDeviceTheBytesOfThePairs) {
    TcpPeer peer;
    connectDevice(peer);
    freshFile(true);
    type("524556");
    key(Qt::Key_Return, Qt::ShiftModifier);
    type("494E56");
    ASSERT_EQ(editor->toPlainText(), QStringLiteral("52 45 56 \n49 4E 56 "));

    caretAt(0, 0);
    key(Qt::Key_Return);
    EXPECT_EQ(deviceGot(peer, "REV\n"), QByteArray("REV\n")) << "Enter on the caret's line";

    caretAt(0, 9);
    ASSERT_TRUE(chooseFromMenu("Send Line"));
    EXPECT_EQ(deviceGot(peer, "REV\n"), QByteArray("REV\n")) << "Send Line";

    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Return);
    EXPECT_EQ(deviceGot(peer, "REV\nINV\n"), QByteArray("REV\nINV\n")) << "a selection and Enter";

    ASSERT_TRUE(chooseFromMenu("Send Selection"));
    EXPECT_EQ(deviceGot(peer, "REV\nINV\n"), QByteArray("REV\nINV\n")) << "Send Selection";

    // A repeat of the selection: what its dialog says and what goes.
    const QStringList commands = editor->enterCommands();
    EXPECT_EQ(commands, (QStringList{"REV", "INV"}));
    {
        RepeatDialog dialog(registry(), commands);
        EXPECT_EQ(dialog.commandsLabel()->text(), QStringLiteral("Sends: REV | INV"));
    }
    ASSERT_TRUE(registry().read(repeatProvider)->start(commands, 10, 1));
    EXPECT_EQ(deviceGot(peer, "REV\nINV\n"), QByteArray("REV\nINV\n")) << "a repeat";
}

// Only the text's white space is trimmed, never a data byte.
TEST_F(CommandEditorTest, HexDataBytesThatAreWhiteSpaceAreSent) {
    struct Case {
        QString typed;
        QByteArray sent;
    } cases[] = {
        {"2052455620", " REV \n"},
        {"0D0A", "\r\n\n"},
        {"09410C", "\tA\x0C\n"},
    };
    TcpPeer peer;
    connectDevice(peer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        freshFile(true);
        type(c.typed);
        key(Qt::Key_Return);
        EXPECT_EQ(deviceGot(peer, c.sent).toHex(' '), c.sent.toHex(' '));
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_Return);
        EXPECT_EQ(deviceGot(peer, c.sent).toHex(' '), c.sent.toHex(' ')) << "selected";
        ASSERT_TRUE(chooseFromMenu("Send Selection"));
        EXPECT_EQ(deviceGot(peer, c.sent).toHex(' '), c.sent.toHex(' ')) << "Send Selection";
    }
}

// Every way text comes in besides the keys is a paste: Shift+Insert, a drop
// and a screen reader's insert give the same pairs as Control+V.
TEST_F(CommandEditorTest, EveryWayOfPastingGivesThePairs) {
    struct Case {
        QString pasted;
        QString shown;
    } cases[] = {
        {"REV", "52 45 56"},
        {"524556", "52 45 56"},
    };
    TcpPeer peer;
    connectDevice(peer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted.toStdString());

        freshFile(true);
        QGuiApplication::clipboard()->setText(c.pasted);
        key(Qt::Key_Insert, Qt::ShiftModifier);
        EXPECT_EQ(editor->toPlainText(), c.shown) << "Shift+Insert";

        freshFile(true);
        QMimeData data;
        data.setText(c.pasted);
        const QPoint at = editor->cursorRect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->viewport(), &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->viewport(), &drop);
        EXPECT_EQ(editor->toPlainText(), c.shown) << "drag and drop";

        freshFile(true);
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(editor);
        ASSERT_NE(access, nullptr);
        ASSERT_NE(access->editableTextInterface(), nullptr);
        access->editableTextInterface()->insertText(0, c.pasted);
        EXPECT_TRUE(waitUntil([&] { return editor->toPlainText() == c.shown; }))
            << "the accessibility interface's insert shows " << editor->toPlainText().toStdString();
        key(Qt::Key_End);
        key(Qt::Key_Return);
        EXPECT_EQ(deviceGot(peer, "REV\n"), QByteArray("REV\n")) << "what it shows is sent";
    }
    // A single character from a screen reader is typing, with its corrections.
    freshFile(true);
    type("41");
    QAccessible::queryAccessibleInterface(editor)->editableTextInterface()->insertText(3, "b");
    EXPECT_TRUE(waitUntil([&] { return editor->toPlainText() == QStringLiteral("41 B"); }))
        << editor->toPlainText().toStdString();
    // An undo is no paste: the text it brings back stays as it was.
    freshFile(true);
    type("4142");
    key(Qt::Key_Backspace);
    caretAt(0, 2);
    key(Qt::Key_Delete);
    ASSERT_EQ(editor->toPlainText(), QStringLiteral("4142"));
    key(Qt::Key_A, Qt::ControlModifier);
    type("0");
    key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(editor->toPlainText(), QStringLiteral("4142"));
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("4142"));
    // The same through the context menu's redo and undo.
    for (const char* name : {"edit-redo", "edit-undo"}) {
        std::unique_ptr<QMenu> menu(editor->_buildQuillonContextMenu());
        QAction* action = menu->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("4142"));
}

}  // namespace
}  // namespace quillon::test
