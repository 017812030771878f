#pragma once

#include "model/command_file.h"
#include "provider/command_file_notifier.h"

#include <QPlainTextEdit>
#include <QStringList>

#include <memory>

class QMenu;

namespace quillon {

class CommandHighlighter;
class CommandTextLayout;
class Registry;
class ViewSettingsNotifier;

// The command pane's text field: shows the selected command file as text or
// as hexadecimal pairs, corrects hexadecimal typing as it happens, hands each
// edit's lines to the file store before the next key is handled, and sends
// lines or selections to the device on Enter or from its context menu. Keeps
// each file's scroll offset. GUI thread.
class CommandEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CommandEditor(Registry& registry, QWidget* parent = nullptr);
    ~CommandEditor() override;

    const std::shared_ptr<CommandFile>& shownFile() const { return _shownFile; }
    bool shownAsHex() const { return _shownAsHex; }

    // The context menu as it opens at the caret: the standard items, then
    // "Send Line" or "Send Selection" when there is something to send.
    QMenu* _buildQuillonContextMenu();

    // What Enter would send now: the selection's commands, or the caret
    // line's stored command without comments; empty when nothing would go.
    QStringList enterCommands() const;
    // "Send Repeatedly…" (Control+R): the dialog for what Enter would send.
    void openRepeatDialog();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void rebuild();
    // The question about a document changed on disk, over this window.
    CommandFileNotifier::DiskAnswer askAboutDisk(const QString& text);
    void onFileReloaded(const std::shared_ptr<CommandFile>& file);
    void applyFont();
    void showFile(const std::shared_ptr<CommandFile>& file, bool hex);
    void jumpToScrollPosition();
    qreal linePitch() const;

    void onContentsChange(int position, int removed, int added);
    void deriveAllLines();

    // Runs `edit` and, in hexadecimal mode, the typing correction, as one
    // undo step.
    template <class Edit>
    void typed(Edit edit);
    void correctHexTyping();
    void pasteHex(const QString& pasted);
    // Text put in from outside the field's own input, keys, pastes, drops and
    // its menu (a screen reader's paste or insert): corrected as a paste, or
    // one character as typing, once the inserting call is over.
    void correctOutsideInsert(int position, const QString& inserted);
    // The menu's undo and redo count as the field's own input.
    void ownUndoAndRedo(QMenu* menu);
    void insertLineBreak();
    bool insertClosingBrace();

    void sendOnEnter();
    void send(const QStringList& commands);
    void save();

    Registry& _registry;
    CommandFileNotifier* _store;
    ViewSettingsNotifier* _view;
    CommandHighlighter* _highlighter;
    CommandTextLayout* _layout;
    std::shared_ptr<CommandFile> _shownFile;
    bool _shownAsHex = false;
    double _fontSize = 0;
    bool _settingText = false;
    bool _restoringScroll = false;
    int _blockCount = 1;
    int _ownInput = 0;  // inside the field's own input handling
};

}  // namespace quillon
