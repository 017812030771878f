/*
 * Mirrors the open files of the command store as a row of tabs. A change in the store, the
 * settings or the hovered file leads to rebuild, which first matches the tabs to the files in
 * syncTabs and then pushes name, selection and dot into each tab. _tabs and _tabFiles run in
 * parallel: entry i of one belongs to entry i of the other, and both are replaced together.
 * Signals from the tabs come back through the connections made in makeTab, while eventFilter turns
 * wheel and mouse events into sideways scrolling.
 */
#include "pages/command_pane/command_tab_bar.h"

#include "core/registry.h"
#include "pages/command_pane/command_tab.h"
#include "provider/command_file_notifier.h"
#include "provider/program_settings_notifier.h"
#include "widgets/accessible_role.h"
#include "widgets/enter_press.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/question_dialog.h"
#include "widgets/theme.h"
#include "widgets/toggle_switch.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace quillon {

CommandTabBar::CommandTabBar(Registry& registry, QWidget* parent)
    : QWidget(parent),
      _registry(registry),
      _store(registry.read(commandProvider)),
      _settings(registry.read(programSettingsProvider)) {
    setObjectName(QStringLiteral("commandTabBar"));
    setFixedHeight(stripHeight);

    _add = new QToolButton(this);
    _add->setToolTip(QStringLiteral("Add new file"));
    _add->setAccessibleName(QStringLiteral("Add new file"));
    _add->setAutoRaise(true);
    _add->setIconSize(QSize(20, 20));
    _add->setFixedSize(stripHeight, stripHeight);
    _add->setFocusPolicy(Qt::TabFocus);
    pressOnEnter(_add);
    connect(_add, &QToolButton::clicked, this, &CommandTabBar::addFile);

    _row = new QWidget;
    setAccessibleRole(_row, QAccessible::PageTabList);
    auto* tabsLayout = new QHBoxLayout(_row);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->setSpacing(0);
    // The stretch stays the last item and packs the tabs to the left; syncTabs inserts tabs at
    // indexes in front of it.
    tabsLayout->addStretch(1);
    _strip = new QScrollArea(this);
    _strip->setWidget(_row);
    _strip->setWidgetResizable(true);
    _strip->setFrameShape(QFrame::NoFrame);
    _strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _strip->setFocusPolicy(Qt::NoFocus);
    _strip->viewport()->setAutoFillBackground(false);
    _row->setAutoFillBackground(false);
    // The wheel is handled here alone: a tab or the row leaves a wheel event unhandled, so it
    // travels up to the viewport. Presses and moves are watched on the row and on each tab as
    // well, so a drag can begin on any of them.
    _strip->viewport()->installEventFilter(this);
    _row->installEventFilter(this);

    _autoSaveLabel = new QLabel(QStringLiteral("Autosave"), this);
    _autoSave = new ToggleSwitch(this);
    // Switching on saves, which may ask about a file changed on disk. Before
    // the name: naming it makes its accessible interface.
    deferAccessiblePress(_autoSave);
    _autoSave->setToolTip(QStringLiteral("Autosave"));
    _autoSave->setAccessibleName(QStringLiteral("Autosave"));
    _autoSaveLabel->setBuddy(_autoSave);
    connect(_autoSave, &QAbstractButton::toggled, this,
            [this](bool on) { _settings->changeAutoSave(on); });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(4);
    layout->addWidget(_add);
    layout->addWidget(_strip, 1);
    layout->addSpacing(8);
    layout->addWidget(_autoSaveLabel);
    layout->addWidget(_autoSave);

    connect(_store, &Notifier::changed, this, &CommandTabBar::rebuild);
    connect(_settings, &Notifier::changed, this, &CommandTabBar::rebuild);
    applyColors();
    // Makes the tabs for files that were already open before this bar began to listen.
    rebuild();
}

void CommandTabBar::applyColors() {
    const Theme& theme = themeOf(this);
    _add->setIcon(tintedIcon(IconName::plus, theme));
}

void CommandTabBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        applyColors();
    }
    QWidget::changeEvent(event);
}

CommandTab* CommandTabBar::makeTab(const std::shared_ptr<CommandFile>& file) {
    auto* tab = new CommandTab(_row);
    // Held weakly, so the connections don't keep a closed file alive; a signal that comes after
    // the file has gone finds nothing and does nothing.
    const std::weak_ptr<CommandFile> weak = file;
    connect(tab, &CommandTab::clicked, this, [this, weak] {
        const auto file = weak.lock();
        const auto& files = _store->files();
        // The index is looked up at the click, because it shifts as other files close: a tab made
        // at index 3 stands at 1 once two files before it are closed.
        const auto it = std::find(files.begin(), files.end(), file);
        if (file && it != files.end()) {
            _store->selectFile(static_cast<int>(it - files.begin()));
        }
    });
    connect(tab, &CommandTab::closePressed, this, [this, weak] {
        // The locked pointer holds the file for the whole call, including the time the question is
        // open, even if the store lets go of it meanwhile.
        if (const auto file = weak.lock()) {
            _onTabClosePressed(file);
        }
    });
    connect(tab, &CommandTab::hoverChanged, this, [this, weak](bool hovered) {
        const auto file = weak.lock();
        if (hovered) {
            _hoveredFile = file;
        } else if (_hoveredFile == file) {
            _hoveredFile = nullptr;
        }
        rebuild();
    });
    tab->installEventFilter(this);
    return tab;
}

void CommandTabBar::retireTab(CommandTab* tab) {
    // Cut off first: hiding a tab under the pointer sends it a leave, which
    // must not reach this bar half way through a rebuild. Taken out of the
    // row at once, so neither the strip nor assistive technology keeps it
    // until the deferred delete.
    disconnect(tab, nullptr, this, nullptr);
    tab->removeEventFilter(this);
    _row->layout()->removeWidget(tab);
    tab->hide();
    tab->setParent(nullptr);
    // Deferred, because the closing may have begun in this tab's own closePressed signal, with the
    // tab still on the call stack.
    tab->deleteLater();
}

void CommandTabBar::syncTabs() {
    const auto& files = _store->files();
    // Compares pointers and their order, so opening, closing or reordering files passes this test,
    // while a new name or a changed flag is left to rebuild.
    if (_tabFiles == files) {
        return;
    }
    // A file keeps its tab (and its focus, hover and fade); only closed
    // files lose theirs and only new ones get one.
    std::vector<CommandTab*> tabs;
    std::vector<CommandTab*> retired;
    tabs.reserve(files.size());
    // Marks the old tabs already handed out, so that no tab is used twice. Going from files A, B,
    // C to A, C, D: A and C take their old tabs 0 and 2, D gets a new one, and tab 1, left
    // unmarked, is retired.
    std::vector<bool> kept(_tabs.size(), false);
    for (const auto& file : files) {
        CommandTab* tab = nullptr;
        for (size_t j = 0; j < _tabFiles.size(); ++j) {
            if (!kept[j] && _tabFiles[j] == file) {
                kept[j] = true;
                tab = _tabs[j];
                break;
            }
        }
        tabs.push_back(tab ? tab : makeTab(file));
    }
    for (size_t j = 0; j < _tabs.size(); ++j) {
        if (!kept[j]) {
            retired.push_back(_tabs[j]);
        }
    }
    // The new state is complete before any widget is touched.
    _tabs = std::move(tabs);
    _tabFiles = files;
    // A retired tab is disconnected before it is hidden, so its last hover report can't clear
    // this. Left in place, the pointer would also keep the closed file alive.
    if (_hoveredFile && std::find(files.begin(), files.end(), _hoveredFile) == files.end()) {
        _hoveredFile = nullptr;
    }
    // A keyboard user who closed a tab goes on from the selected one.
    QWidget* focus = QApplication::focusWidget();
    bool focusLost = false;
    for (CommandTab* tab : retired) {
        focusLost = focusLost || (focus && (focus == tab || tab->isAncestorOf(focus)));
        retireTab(tab);
    }
    auto* tabsLayout = static_cast<QHBoxLayout*>(_row->layout());
    // Builds the keyboard order as a chain: the add button, then each tab followed by its close
    // button, then the auto-save switch. Each link starts from the widget placed last, so the
    // calls must run from left to right.
    QWidget* previous = _add;
    for (size_t i = 0; i < _tabs.size(); ++i) {
        CommandTab* tab = _tabs[i];
        // A new tab is not in the layout yet and gives -1, so it is inserted as well. The
        // positions before i are already right, which makes i the correct place.
        if (tabsLayout->indexOf(tab) != static_cast<int>(i)) {
            tabsLayout->removeWidget(tab);
            tabsLayout->insertWidget(static_cast<int>(i), tab);
        }
        tab->show();
        setTabOrder(previous, tab);
        setTabOrder(tab, tab->closeButton());
        previous = tab->closeButton();
    }
    setTabOrder(previous, _autoSave);
    // With no selected file to go to, the add button takes the focus.
    if (focusLost) {
        const auto it = std::find(_tabFiles.begin(), _tabFiles.end(), _store->selectedFile());
        QWidget* next = it != _tabFiles.end()
                            ? static_cast<QWidget*>(_tabs[size_t(it - _tabFiles.begin())])
                            : static_cast<QWidget*>(_add);
        next->setFocus(Qt::TabFocusReason);
    }
}

void CommandTabBar::rebuild() {
    // Showing or hiding a tab may bring a nested request (the pointer's
    // enter or leave); it is served after this pass, never inside it.
    if (_rebuilding) {
        _rebuildAgain = true;
        return;
    }
    _rebuilding = true;
    do {
        // Cleared before the work, so a request that arrives at any point of this pass brings
        // another one.
        _rebuildAgain = false;
        syncTabs();
        const auto& selected = _store->selectedFile();
        for (size_t i = 0; i < _tabs.size(); ++i) {
            const auto& file = _tabFiles[i];
            _tabs[i]->setGone(file->goneFromDisk);
            _tabs[i]->setName(file->name);
            _tabs[i]->setSelected(file == selected);
            // The dot marks unsaved changes, but the hovered file shows its close button instead,
            // so that a changed file can be closed too.
            _tabs[i]->setShowDot(file->changed && file != _hoveredFile);
        }
        // Scrolls only when the selection changes. Doing so on each rebuild would undo the user's
        // own scrolling whenever the store or settings report a change.
        if (selected != _scrolledTo) {
            _scrolledTo = selected;
            revealSelected();
        }
        _autoSave->setOn(_settings->state().autoSave);
    } while (_rebuildAgain);
    _rebuilding = false;
}

void CommandTabBar::revealSelected() {
    // Once laid out, so that a new tab has its place.
    QTimer::singleShot(0, this, [this] {
        // Looked up when the timer fires, as the tabs or the selection may have changed since it
        // was set.
        const auto it = std::find(_tabFiles.begin(), _tabFiles.end(), _store->selectedFile());
        if (it != _tabFiles.end()) {
            _strip->ensureWidgetVisible(_tabs[static_cast<size_t>(it - _tabFiles.begin())], 0, 0);
        }
    });
}

void CommandTabBar::addFile() {
    _store->addFile(QStringLiteral("New File"));
}

void CommandTabBar::_onTabClosePressed(const std::shared_ptr<CommandFile>& file) {
    if (!file->changed) {
        _store->closeFile(file);
        return;
    }
    enum class Answer { none, save, discard };
    // Stays at none when the question is dismissed without a choice, and the file then stays open.
    // The callbacks hold their own shares of both values, so they don't depend on this stack
    // frame.
    auto answer = std::make_shared<Answer>(Answer::none);
    auto written = std::make_shared<bool>(false);
    // The bar may be destroyed while the question is open. The callbacks test this pointer, and
    // the code after the question uses the local `store` instead of a member.
    QPointer<CommandTabBar> self(this);
    const Theme& theme = themeOf(this);
    CommandFileNotifier* store = _store;
    PressAction save{[self, store, file, answer, written] {
                         *answer = Answer::save;
                         // Written first: a failed write keeps the file open
                         // and marked, and the store names the failure.
                         *written = store->saveFile(file);
                         if (self) {
                             closeTopDialog(self);
                         }
                     },
                     QStringLiteral("Save changes"), tintedIcon(IconName::save, theme)};
    PressAction discard{[self, answer] {
                            *answer = Answer::discard;
                            if (self) {
                                closeTopDialog(self);
                            }
                        },
                        QStringLiteral("Discard changes"), tintedIcon(IconName::clear, theme)};
    showQuestionDialog(this, save, discard);
    // Discarding closes the file, and so does a save that was written. After a failed save or a
    // dismissed question it stays open.
    if (*answer == Answer::discard || (*answer == Answer::save && *written)) {
        store->closeFile(file);
    }
}

bool CommandTabBar::eventFilter(QObject* watched, QEvent* event) {
    QScrollBar* bar = _strip->horizontalScrollBar();
    switch (event->type()) {
        case QEvent::Resize:
            if (watched == _row) {
                revealSelected();  // the row grows when a tab is added
            }
            break;
        case QEvent::Wheel: {
            if (watched == _strip->viewport()) {
                auto* wheel = static_cast<QWheelEvent*>(event);
                // A device that reports pixels is followed exactly. Otherwise the angle is divided
                // by 4, so a usual wheel notch of 120 moves the strip by 30 pixels.
                const QPoint delta =
                    wheel->pixelDelta().isNull() ? wheel->angleDelta() / 4 : wheel->pixelDelta();
                // A plain vertical wheel scrolls sideways: a delta of (0, -30) takes the bar from
                // 100 to 130. The sideways part wins when there is one.
                bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()));
                return true;
            }
            break;
        }
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                // The press is noted but not consumed, since it may still turn out to be a click
                // on the tab.
                _pressed = true;
                _dragging = false;
                // Global, because the tab under the pointer moves with the strip; a position
                // inside the tab would shift as the strip scrolls.
                _pressX = qRound(mouse->globalPosition().x());
                _pressScroll = bar->value();
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (_pressed && (mouse->buttons() & Qt::LeftButton)) {
                const int dx = qRound(mouse->globalPosition().x()) - _pressX;
                if (!_dragging && std::abs(dx) >= QApplication::startDragDistance()) {
                    _dragging = true;
                }
                if (_dragging) {
                    // Counted from the scroll value at the press, not step by step: pressed at 80
                    // and moved 30 pixels to the left, dx is -30 and the bar goes to 110. Once a
                    // drag has begun, it follows the pointer back below the start distance too.
                    bar->setValue(_pressScroll - dx);
                    return true;
                }
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            const bool dragged = _dragging;
            _pressed = false;
            _dragging = false;
            if (dragged) {
                return true;  // a drag is no click on the tab it began on
            }
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quillon
