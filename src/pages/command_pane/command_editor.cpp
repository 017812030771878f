/*
 * Edits the selected command file in a plain text field and sends its lines to the device. A
 * file's stored lines are joined into the text; from then on each document change is turned back
 * into lines for the touched blocks and spliced into the store. Keys, pastes and menu actions run
 * under a depth counter, so text arriving by another route can be told apart and corrected
 * afterwards. Flags likewise mark text loading and scroll restoring, whose signals must not be
 * written back to the file. A change signal from the store or the view settings replaces the text
 * only when the file or the hexadecimal mode differs.
 */
#include "pages/command_pane/command_editor.h"

#include "core/detached_task.h"
#include "core/registry.h"
#include "pages/command_pane/command_highlighter.h"
#include "pages/command_pane/command_text_layout.h"
#include "pages/command_pane/repeat_dialog.h"
#include "pages/command_pane/sequence_strip.h"
#include "provider/command_file_notifier.h"
#include "provider/device_connector.h"
#include "provider/repeat_notifier.h"
#include "provider/view_settings_notifier.h"
#include "shared/command_language.h"
#include "shared/hex_typing_correction.h"
#include "view_logic/command_text.h"
#include "widgets/icons.h"
#include "widgets/line_break_mark.h"
#include "widgets/overlay_dialog.h"
#include "widgets/question_dialog.h"
#include "widgets/theme.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

namespace quillon {

namespace {

// Qt reports the main key as Key_Return and the keypad's as Key_Enter; both count.
bool isEnterKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// The keypad flag says where a key is, not how it was meant.
Qt::KeyboardModifiers modifiersOf(const QKeyEvent* event) {
    return event->modifiers() & ~Qt::KeypadModifier;
}

// The modifiers must be exactly Control, so Control+Shift+S does not match Key_S here.
bool isControl(const QKeyEvent* event, int key) {
    return event->key() == key && modifiersOf(event) == Qt::ControlModifier;
}

// Control+Tab, or Control+Shift+Tab (which comes as Backtab on some systems).
bool isTabOut(const QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = modifiersOf(event);
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    return tab &&
           (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier));
}

// Given to assistive tools as the field's description, so it has to change together with the key
// handling in keyPressEvent.
const QString kKeysDescription = QStringLiteral(
    "Enter sends the line, Shift+Enter breaks it. Tab inserts spaces; Control+Tab moves to the "
    "next control, Control+Shift+Tab to the previous one.");

// Selected text uses paragraph separators where the field has line breaks.
QString selectedLines(const QTextCursor& cursor) {
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

// Marks the field's own input handling while it runs.
class OwnInput {
public:
    // A depth rather than a flag, because handlers nest: Control+V enters keyPressEvent, whose
    // base class calls insertFromMimeData. The inner guard's end must not clear the outer one's
    // mark.
    explicit OwnInput(int& depth) : _depth(depth) { ++_depth; }
    ~OwnInput() { --_depth; }
    OwnInput(const OwnInput&) = delete;
    OwnInput& operator=(const OwnInput&) = delete;

private:
    int& _depth;
};

// Tabs are not counted. For a line of nothing but spaces the result equals its size, which
// insertClosingBrace uses as its test.
qsizetype leadingSpaces(const QString& line) {
    qsizetype n = 0;
    while (n < line.size() && line[n] == u' ') {
        ++n;
    }
    return n;
}

}  // namespace

CommandEditor::CommandEditor(Registry& registry, QWidget* parent)
    : QPlainTextEdit(parent),
      _registry(registry),
      _store(registry.read(commandProvider)),
      _view(registry.read(viewSettingProvider)) {
    setObjectName(QStringLiteral("commandEditor"));
    setAccessibleName(QStringLiteral("Command editor"));
    setAccessibleDescription(kKeysDescription);
    _layout = new CommandTextLayout(document());
    document()->setDocumentLayout(_layout);
    _highlighter = new CommandHighlighter(document(), themeOf(this).commentText);
    setFrameShape(QFrame::NoFrame);

    connect(document(), &QTextDocument::contentsChange, this, &CommandEditor::onContentsChange);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (_shownFile && !_settingText && !_restoringScroll) {
            _shownFile->scrollPosition = value * linePitch();
        }
    });
    connect(_store, &Notifier::changed, this, &CommandEditor::rebuild);
    connect(_store, &CommandFileNotifier::fileReloaded, this, &CommandEditor::onFileReloaded);
    _store->setDiskQuestion([this](const QString& text) { return askAboutDisk(text); });
    connect(_view, &Notifier::changed, this, &CommandEditor::rebuild);
    // Comes last because it fills the document, which needs the layout, the highlighter and the
    // connections in place.
    rebuild();
}

CommandEditor::~CommandEditor() {
    // The stored callback captures this editor, so it is withdrawn before the editor goes.
    _store->setDiskQuestion({});
}

CommandFileNotifier::DiskAnswer CommandEditor::askAboutDisk(const QString& text) {
    using Answer = CommandFileNotifier::DiskAnswer;
    // Stays none unless one of the two buttons sets it. The pointer is shared because the button
    // actions keep a copy of their own.
    auto answer = std::make_shared<Answer>(Answer::none);
    QPointer<CommandEditor> self(this);
    const Theme& theme = themeOf(this);
    auto choose = [self, answer](Answer chosen) {
        return [self, answer, chosen] {
            *answer = chosen;
            // The editor may be destroyed while the question is open; the answer is still
            // recorded, and only the closing is skipped.
            if (self) {
                closeTopDialog(self);
            }
        };
    };
    showQuestionDialog(
        this,
        PressAction{choose(Answer::overwrite), QStringLiteral("Overwrite"),
                    tintedIcon(IconName::floppy, theme)},
        PressAction{choose(Answer::reload), QStringLiteral("Reload"),
                    tintedIcon(IconName::download, theme)},
        text,
        QStringLiteral("Reload takes the file from disk and drops this window's unsaved "
                       "changes. Overwrite replaces the file on disk with this window's."));
    return *answer;
}

void CommandEditor::onFileReloaded(const std::shared_ptr<CommandFile>& file) {
    // A reload keeps the same file object, so rebuild would see no difference and leave the old
    // text standing. That is why the text is loaded from here, and only for the file on show.
    if (file != _shownFile) {
        return;
    }
    // The caret keeps its line and column where the new text still has them.
    const QTextCursor before = textCursor();
    const int line = before.blockNumber();
    const int column = before.positionInBlock();
    const double scroll = file->scrollPosition;
    showFile(file, _shownAsHex);
    file->scrollPosition = scroll;
    QTextCursor cursor(document());
    const QTextBlock block =
        document()->findBlockByNumber(std::min(line, document()->blockCount() - 1));
    cursor.setPosition(block.position() + std::min(column, block.length() - 1));
    setTextCursor(cursor);
    jumpToScrollPosition();
}

void CommandEditor::rebuild() {
    const auto& file = _store->selectedFile();
    const bool hex = _view->settings().txAsHex;
    setEnabled(file != nullptr);
    // The font goes first, so that a file loaded below is scrolled with the new line pitch.
    // _fontSize starts at 0, which makes the first call apply the font.
    if (_view->settings().fontSize != _fontSize) {
        applyFont();
    }
    // Loading replaces the whole text, and with it the caret and the undo history, so signals that
    // change neither file nor mode must not get that far.
    if (file != _shownFile || hex != _shownAsHex) {
        showFile(file, hex);
    }
}

void CommandEditor::applyFont() {
    _fontSize = _view->settings().fontSize;
    setFont(viewFont(FontRole::editor, _fontSize));
    jumpToScrollPosition();
}

// Uses the layout's own line height factor; with another one, stored offsets would no longer match
// the drawn lines.
qreal CommandEditor::linePitch() const {
    return QFontMetricsF(font()).lineSpacing() * CommandTextLayout::lineHeightFactor;
}

void CommandEditor::showFile(const std::shared_ptr<CommandFile>& file, bool hex) {
    QString text;
    if (file && file->cmdLines) {
        const auto& lines = *file->cmdLines;
        for (size_t i = 0; i < lines.size(); ++i) {
            // Breaks go between lines and not after the last, so that the number of blocks equals
            // the number of stored lines, which onContentsChange needs for splicing.
            if (i > 0) {
                text += u'\n';
            }
            text += CommandText::displayLine(lines[i].payload, hex);
        }
    }
    // Set before the text changes: onContentsChange then only updates the layout range and the
    // block count, and the scroll bar's move to the top is not saved as the file's offset.
    _settingText = true;
    _shownFile = file;
    _shownAsHex = hex;
    setPlainText(text);
    _blockCount = document()->blockCount();
    _settingText = false;
    if (hex && file) {
        deriveAllLines();  // leaves the file unchanged when its bytes read back the same
    }
    jumpToScrollPosition();
}

void CommandEditor::jumpToScrollPosition() {
    // Captures the file by value, so a delayed jump does nothing if another file has been shown in
    // the meantime.
    auto jump = [this, file = _shownFile] {
        if (file != _shownFile) {
            return;
        }
        _restoringScroll = true;
        verticalScrollBar()->setValue(file ? qRound(file->scrollPosition / linePitch()) : 0);
        _restoringScroll = false;
    };
    jump();
    // The scroll range of a long text is known only once it is laid out.
    QTimer::singleShot(0, this, jump);
}

// Brings the store's lines into step with the document after each change. It normally derives just
// the touched blocks, and falls back to the whole document when the two cannot be matched up.
void CommandEditor::onContentsChange(int position, int removed, int added) {
    Q_UNUSED(removed);
    const bool fromOutside = _ownInput == 0 && !_settingText;
    if (fromOutside && added > 0 && _shownAsHex && _shownFile) {
        QTextCursor inserted(document());
        inserted.setPosition(position);
        // The document's character count includes the final separator, so the last valid position
        // is one less.
        inserted.setPosition(std::min(position + added, document()->characterCount() - 1),
                             QTextCursor::KeepAnchor);
        // The text is copied now and corrected on a later turn of the event loop, since the
        // document is still in the middle of the inserting call. The copy lets
        // correctOutsideInsert check that the text is still there.
        QTimer::singleShot(0, this, [this, position, text = selectedLines(inserted)] {
            correctOutsideInsert(position, text);
        });
    }
    QTextBlock first = document()->findBlock(position);
    QTextBlock last = document()->findBlock(position + added);
    if (!first.isValid()) {
        first = document()->lastBlock();
    }
    if (!last.isValid()) {
        last = document()->lastBlock();
    }
    // The range covers whole blocks with their separators. It is set ahead of the early returns
    // because loaded text has to be laid out too.
    _layout->setChangedRange(first.position(), last.position() + last.length() - first.position());

    const int blockCount = document()->blockCount();
    if (_settingText || !_shownFile) {
        _blockCount = blockCount;
        return;
    }
    // _blockCount still holds the count from before this change. Only if the store had exactly as
    // many lines do block numbers serve as indices into its list.
    const bool inStep =
        _shownFile->cmdLines && static_cast<qsizetype>(_shownFile->cmdLines->size()) == _blockCount;
    if (!inStep) {
        _blockCount = blockCount;
        deriveAllLines();
        return;
    }
    const int firstNo = first.blockNumber();
    const int lastNo = last.blockNumber();
    const int replaced = lastNo - (blockCount - _blockCount) - firstNo + 1;
    _blockCount = blockCount;

    std::vector<CmdLine> lines;
    lines.reserve(static_cast<size_t>(lastNo - firstNo + 1));
    for (QTextBlock b = first; b.isValid() && b.blockNumber() <= lastNo; b = b.next()) {
        // Block numbers count from 0, line numbers from 1.
        lines.push_back(CommandText::deriveLine(b.blockNumber() + 1, b.text(), _shownAsHex));
    }
    // The store may refuse the splice; the whole document is then handed over instead.
    if (!_store->spliceFileCmdLines(_shownFile, firstNo, replaced, std::move(lines))) {
        deriveAllLines();
    }
}

// The slow path: its cost grows with the document, so single edits go through it only when a
// splice is not possible.
void CommandEditor::deriveAllLines() {
    if (!_shownFile) {
        return;
    }
    std::vector<CmdLine> lines;
    lines.reserve(static_cast<size_t>(document()->blockCount()));
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        lines.push_back(CommandText::deriveLine(b.blockNumber() + 1, b.text(), _shownAsHex));
    }
    _store->changeFileCmdLines(_shownFile, std::move(lines));
}

template <class Edit>
void CommandEditor::typed(Edit edit) {
    // One undo step for the edit and its correction; the lines are derived
    // once, when the step ends.
    QTextCursor step = textCursor();
    // An edit block belongs to the document, not to the cursor that opened it, so it also takes in
    // changes that edit() and the correction make through other cursors.
    step.beginEditBlock();
    edit();
    if (_shownAsHex && _shownFile) {
        correctHexTyping();
    }
    step.endEditBlock();
}

// Applies the rules to the caret's line alone. The line is read after the edit, so the character
// just typed is already in it.
void CommandEditor::correctHexTyping() {
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        return;
    }
    const QTextBlock block = cursor.block();
    QString line = block.text();
    if (block.next().isValid()) {
        line += u'\n';  // the rules look past the line end
    }
    const int start = block.position();
    const auto edit = HexTypingCorrection::correct(line, cursor.position() - start);
    if (edit.isNone()) {
        return;
    }
    // Offsets are relative to the block's start, which stays put because all changes come after
    // it. The order of the three steps matters: changing case keeps the length, so removeAt still
    // fits the original line, whereas spaceAt and caret are applied to the line as it stands after
    // the removal.
    auto select = [&](qsizetype at) {
        cursor.setPosition(start + static_cast<int>(at));
        cursor.setPosition(start + static_cast<int>(at) + 1, QTextCursor::KeepAnchor);
    };
    if (edit.uppercaseAt) {
        select(*edit.uppercaseAt);
        cursor.insertText(line[*edit.uppercaseAt].toUpper());
    }
    if (edit.removeAt) {
        select(*edit.removeAt);
        cursor.removeSelectedText();
    }
    if (edit.spaceAt) {
        cursor.setPosition(start + static_cast<int>(*edit.spaceAt));
        cursor.insertText(QStringLiteral(" "));
    }
    // The block's length includes its separator; without the minus one the caret could land on the
    // next line.
    const int length = cursor.block().length() - 1;
    cursor.setPosition(start + static_cast<int>(std::min<qsizetype>(edit.caret, length)));
    setTextCursor(cursor);
}

void CommandEditor::insertLineBreak() {
    QTextCursor cursor = textCursor();
    const QString before = cursor.block().text().left(cursor.positionInBlock());
    // The indent is that of the whole line, plus 2 if more braces open than close before the
    // caret. After "  a {" the new line starts with 2 + 2 = 4 spaces.
    qsizetype indent = leadingSpaces(cursor.block().text());
    if (before.count(u'{') > before.count(u'}')) {
        indent += 2;
    }
    cursor.insertText(u'\n' + QString(indent, u' '));
    setTextCursor(cursor);
}

// Takes one indent step back when nothing but spaces, at least two, precede the caret: four spaces
// become two and the brace. Otherwise it changes nothing and returns false, and the caller types
// the brace as usual. It expects no selection, since the move to the left would extend one.
bool CommandEditor::insertClosingBrace() {
    QTextCursor cursor = textCursor();
    const QString before = cursor.block().text().left(cursor.positionInBlock());
    if (before.size() < 2 || leadingSpaces(before) != before.size()) {
        return false;
    }
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 2);
    cursor.insertText(QStringLiteral("}"));
    setTextCursor(cursor);
    return true;
}

bool CommandEditor::event(QEvent* event) {
    // The highlighter keeps its own copies of the colours, so a change of theme has to be passed
    // on to it.
    if (event->type() == QEvent::PaletteChange) {
        _highlighter->setCommentColour(themeOf(this).commentText);
        _highlighter->setDirectiveColour(themeOf(this).directiveText);
    }
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys the editor acts on itself must not also reach window shortcuts.
        if ((isEnterKey(key) && modifiersOf(key) == Qt::NoModifier) || isControl(key, Qt::Key_S) ||
            isControl(key, Qt::Key_A) || isControl(key, Qt::Key_R) ||
            (key->key() == Qt::Key_Escape && modifiersOf(key) == Qt::NoModifier &&
             _registry.read(repeatProvider)->sender().isRunning())) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void CommandEditor::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    // Stored CRs and LFs, drawn over their hidden glyphs.
    QPainter painter(viewport());
    // Dimmer than the text, yet well above 3:1 against the field in both themes.
    QColor colour = themeOf(this).onSurface;
    colour.setAlphaF(0.6f);
    const int bottom = event->rect().bottom();
    // Walks down from the first visible block and stops below the area being repainted, so the
    // cost depends on the view and not on the file's length. The content offset turns document
    // coordinates into viewport ones.
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
        if (box.top() > bottom) {
            break;
        }
        if (block.isVisible()) {
            paintLineBreakMarks(painter, block, box.topLeft(), colour);
        }
    }
}

void CommandEditor::keyPressEvent(QKeyEvent* event) {
    // Without this mark, onContentsChange would take typed text for an insert from outside and
    // correct it a second time.
    const OwnInput own(_ownInput);
    const Qt::KeyboardModifiers modifiers = modifiersOf(event);
    const bool caretOnly = !textCursor().hasSelection();
    if (isEnterKey(event) && modifiers == Qt::NoModifier) {
        sendOnEnter();
    } else if (isEnterKey(event) && modifiers == Qt::ShiftModifier) {
        typed([this] { insertLineBreak(); });
    } else if (isControl(event, Qt::Key_A)) {
        selectAll();
    } else if (isControl(event, Qt::Key_S)) {
        save();
    } else if (isControl(event, Qt::Key_R)) {
        openRepeatDialog();
    } else if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier &&
               _registry.read(repeatProvider)->sender().isRunning()) {
        _registry.read(repeatProvider)->stop();
    } else if (isTabOut(event)) {
        // Tab types here, so Control+Tab leaves, as in Qt's other editors.
        const bool back = event->key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
        // Called on QWidget directly, because QPlainTextEdit's override refuses to move the focus
        // while Tab types into the field.
        QWidget::focusNextPrevChild(!back);
    } else if (event->key() == Qt::Key_Tab && modifiers == Qt::NoModifier && caretOnly) {
        // With text selected, Tab does not come here but goes to the base class.
        typed([this] { textCursor().insertText(QStringLiteral("  ")); });
    } else if (event->text() == QStringLiteral("}") && caretOnly) {
        // Matched by the text produced, not by key and modifiers, because the brace's place
        // differs between keyboard layouts.
        typed([this, event] {
            if (!insertClosingBrace()) {
                QPlainTextEdit::keyPressEvent(event);
            }
        });
    } else if (!event->text().isEmpty() && event->text().front().isPrint() &&
               !(modifiers & (Qt::ControlModifier | Qt::MetaModifier))) {
        typed([this, event] { QPlainTextEdit::keyPressEvent(event); });
    } else {
        // Backspace, Delete, movement and the rest: no corrections follow.
        QPlainTextEdit::keyPressEvent(event);
    }
}

// Composed text goes in as it is: the mark keeps it from being corrected as an outside insert, and
// it does not pass through typed().
void CommandEditor::inputMethodEvent(QInputMethodEvent* event) {
    const OwnInput own(_ownInput);
    QPlainTextEdit::inputMethodEvent(event);
}

void CommandEditor::insertFromMimeData(const QMimeData* source) {
    const OwnInput own(_ownInput);
    // One character is typing, with typing's corrections.
    if (!_shownAsHex || !_shownFile || !source->hasText() || source->text().size() == 1) {
        typed([this, source] { QPlainTextEdit::insertFromMimeData(source); });
        return;
    }
    pasteHex(source->text());
}

void CommandEditor::pasteHex(const QString& pasted) {
    // The typing rules look only at the last character, so a paste is put
    // into pairs as a whole: what the field shows is what will be sent.
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    // The selection goes first, so that the line and column read next describe the text that will
    // really surround the paste.
    cursor.removeSelectedText();
    const QString line = cursor.block().text();
    const int at = cursor.positionInBlock();
    QString text;
    if (commentPattern.match(QStringView(line).left(at)).hasMatch()) {
        // Inside a comment the first line is comment text as written.
        const qsizetype end = pasted.indexOf(u'\n');
        // Without a break the whole paste belongs to the comment; otherwise the part after the
        // first break starts a fresh line and is put into pairs.
        text = end < 0 ? pasted
                       : pasted.left(end) + u'\n' +
                             HexTypingCorrection::pastedAsPairs(pasted.mid(end + 1));
    } else {
        text = HexTypingCorrection::pastedAsPairs(pasted);
        // Keeps the paste from running into the byte before it: "0A" pasted right after "0D"
        // becomes " 0A", so the line reads "0D 0A".
        if (!text.isEmpty() && !text.front().isSpace() && at > 0 && !line[at - 1].isSpace()) {
            text.prepend(u' ');
        }
    }
    // Without a break this is -1, and mid(0) then tests the whole text.
    const int lastBreak = static_cast<int>(text.lastIndexOf(u'\n'));
    const bool endsInComment =
        commentPattern.match(QStringView(text).mid(lastBreak + 1)).hasMatch();
    if (!text.isEmpty() && !text.back().isSpace() && !endsInComment && at < line.size() &&
        !line[at].isSpace()) {
        text += u' ';
    }
    cursor.insertText(text);
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void CommandEditor::ownUndoAndRedo(QMenu* menu) {
    // What an undo brings back is no text from outside, so it is not corrected.
    for (QAction* action : menu->actions()) {
        // These are the object names Qt gives its standard menu actions. Their built-in connection
        // is cut and replaced by one that runs under the own-input mark; the keyboard's undo has
        // that mark from keyPressEvent.
        const bool undo = action->objectName() == QLatin1String("edit-undo");
        if (undo || action->objectName() == QLatin1String("edit-redo")) {
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, [this, undo] {
                const OwnInput own(_ownInput);
                undo ? QPlainTextEdit::undo() : QPlainTextEdit::redo();
            });
        }
    }
}

void CommandEditor::correctOutsideInsert(int position, const QString& inserted) {
    if (!_shownAsHex || !_shownFile || inserted.isEmpty()) {
        return;
    }
    QTextCursor range(document());
    if (position + inserted.size() >= document()->characterCount()) {
        return;  // changed again meanwhile
    }
    range.setPosition(position);
    range.setPosition(position + static_cast<int>(inserted.size()), QTextCursor::KeepAnchor);
    // A matching length is not enough: the document may have been edited since, so the correction
    // goes ahead only if the very same text is still at that place.
    if (selectedLines(range) != inserted) {
        return;
    }
    // The correction changes the document itself; unmarked, it would count as another outside
    // insert and schedule a further correction.
    const OwnInput own(_ownInput);
    if (inserted.size() == 1) {
        QTextCursor caret(document());
        caret.setPosition(position + 1);
        setTextCursor(caret);
        // The character is already in the text, so the edit is empty and only the correction runs,
        // with the caret placed just behind the character as after typing.
        typed([] {});
    } else {
        // Selected so that pasteHex removes the raw text and puts its paired form in its place.
        setTextCursor(range);
        pasteHex(inserted);
    }
}

void CommandEditor::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Mouse) {
        // As in code editors: a right-click outside the selection moves the
        // caret there first, so "Send Line" sends the line that was clicked.
        const int clicked = cursorForPosition(event->pos()).position();
        const QTextCursor cursor = textCursor();
        // A click on either edge of the selection counts as inside it. A menu opened from the
        // keyboard leaves the caret alone.
        if (!cursor.hasSelection() || clicked < cursor.selectionStart() ||
            clicked > cursor.selectionEnd()) {
            QTextCursor moved = cursor;
            moved.setPosition(clicked);
            setTextCursor(moved);
        }
    }
    QMenu* menu = _buildQuillonContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu* CommandEditor::_buildQuillonContextMenu() {
    QMenu* menu = createStandardContextMenu();
    ownUndoAndRedo(menu);
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        const QString before = cursor.block().text().left(cursor.positionInBlock());
        if (const auto command = CommandText::sendLineCommand(before, _shownAsHex)) {
            menu->addSeparator();
            QAction* action = menu->addAction(QStringLiteral("Send Line"));
            // The command is copied into the action, so what is sent is what was there when the
            // menu was built.
            connect(action, &QAction::triggered, this, [this, c = *command] { send({c}); });
        }
    } else {
        const QStringList commands =
            CommandText::sendSelectionCommands(selectedLines(cursor), _shownAsHex);
        if (!commands.isEmpty()) {
            menu->addSeparator();
            QAction* action = menu->addAction(QStringLiteral("Send Selection"));
            connect(action, &QAction::triggered, this, [this, commands] { send(commands); });
        }
    }
    if (!enterCommands().isEmpty()) {
        QAction* repeat = menu->addAction(QStringLiteral("Send Repeatedly\u2026"));
        // Shows the key beside the item; with the menu closed, keyPressEvent handles it.
        repeat->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
        connect(repeat, &QAction::triggered, this, [this] { openRepeatDialog(); });
    }
    addRunSequenceItem(menu, _registry, this);
    return menu;
}

QStringList CommandEditor::enterCommands() const {
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        return CommandText::selectionCommands(selectedLines(cursor), _shownAsHex);
    }
    if (!_shownFile || !_shownFile->cmdLines || _shownFile->cmdLines->empty()) {
        // One empty command, not an empty list: Enter in a file without lines still sends, and
        // "Send Repeatedly" is still offered.
        return {QString()};
    }
    const auto& lines = *_shownFile->cmdLines;
    const auto n = static_cast<size_t>(cursor.blockNumber());
    // Reads the stored line, not the text on screen. A caret beyond the stored lines gives an
    // empty list, and nothing is sent.
    if (n < lines.size()) {
        return {CommandText::enterCommand(lines[n].payload, _shownAsHex)};
    }
    return {};
}

void CommandEditor::sendOnEnter() {
    const QStringList commands = enterCommands();
    if (!commands.isEmpty()) {
        send(commands);
    }
}

void CommandEditor::openRepeatDialog() {
    // Taken now: later edits do not change what is repeated.
    const QStringList commands = enterCommands();
    if (!commands.isEmpty()) {
        showRepeatDialog(_registry, commands, this);
    }
}

void CommandEditor::send(const QStringList& commands) {
    // Started, not waited for: the connector reports its own failures.
    startDetached(_registry, _registry.read(connectionProvider)->sendCommand(commands),
                  "Sending commands");
}

// Writes to the path the file already has; with no file shown, Control+S does nothing.
void CommandEditor::save() {
    if (_shownFile) {
        _store->saveFile(_shownFile, false, _shownFile->path);
    }
}

}  // namespace quillon
