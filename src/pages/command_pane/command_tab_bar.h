#pragma once

#include "model/command_file.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;

namespace quillon {

class CommandFileNotifier;
class CommandTab;
class ProgramSettingsNotifier;
class Registry;
class ToggleSwitch;

// The strip above the command editor: the add button, one tab per open
// command file (scrolling and dragging sideways when they do not fit) and the
// auto-save switch. Closing a changed file asks first and closes it only once
// it is discarded or safely written. GUI thread.
class CommandTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripHeight = 30;

    explicit CommandTabBar(Registry& registry, QWidget* parent = nullptr);

    const std::vector<CommandTab*>& tabs() const { return _tabs; }
    QToolButton* addButton() const { return _add; }
    ToggleSwitch* autoSaveSwitch() const { return _autoSave; }
    QScrollArea* strip() const { return _strip; }
    const std::shared_ptr<CommandFile>& hoveredFile() const { return _hoveredFile; }

    // Closes `file`, asking first whether to save or discard its changes.
    void _onTabClosePressed(const std::shared_ptr<CommandFile>& file);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    // Makes the tabs follow the open files, in their order.
    void syncTabs();
    CommandTab* makeTab(const std::shared_ptr<CommandFile>& file);
    void retireTab(CommandTab* tab);
    void applyColors();
    void addFile();
    void revealSelected();

    Registry& _registry;
    CommandFileNotifier* _store;
    ProgramSettingsNotifier* _settings;
    QToolButton* _add;
    QScrollArea* _strip;
    QWidget* _row;
    QLabel* _autoSaveLabel;
    ToggleSwitch* _autoSave;
    std::vector<CommandTab*> _tabs;
    std::vector<std::shared_ptr<CommandFile>> _tabFiles;
    std::shared_ptr<CommandFile> _hoveredFile;
    std::shared_ptr<CommandFile> _scrolledTo;
    bool _rebuilding = false;
    bool _rebuildAgain = false;

    // Dragging the strip sideways.
    bool _pressed = false;
    bool _dragging = false;
    int _pressX = 0;
    int _pressScroll = 0;
};

}  // namespace quillon
