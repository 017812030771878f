#include "pages/command_pane/command_tab_bar.h"

#include "core/registry.h"
#include "pages/command_pane/command_tab.h"
#include "provider/command_file_notifier.h"
#include "provider/program_settings_notifier.h"
#include "widgets/accessible_role.h"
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
    connect(_add, &QToolButton::clicked, this, &CommandTabBar::addFile);

    _row = new QWidget;
    setAccessibleRole(_row, QAccessible::PageTabList);
    auto* tabsLayout = new QHBoxLayout(_row);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->setSpacing(0);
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
    _strip->viewport()->installEventFilter(this);
    _row->installEventFilter(this);

    _autoSaveLabel = new QLabel(QStringLiteral("Autosave"), this);
    _autoSave = new ToggleSwitch(this);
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

void CommandTabBar::makeTabs() {
    for (CommandTab* tab : _tabs) {
        tab->deleteLater();
        tab->hide();
    }
    _tabs.clear();
    _tabFiles = _store->files();
    auto* tabsLayout = static_cast<QHBoxLayout*>(_row->layout());
    QWidget* previous = _add;
    for (size_t i = 0; i < _tabFiles.size(); ++i) {
        auto* tab = new CommandTab(_row);
        const std::weak_ptr<CommandFile> weak = _tabFiles[i];
        connect(tab, &CommandTab::clicked, this, [this, weak] {
            const auto file = weak.lock();
            const auto& files = _store->files();
            const auto it = std::find(files.begin(), files.end(), file);
            if (file && it != files.end()) {
                _store->selectFile(static_cast<int>(it - files.begin()));
            }
        });
        connect(tab, &CommandTab::closePressed, this, [this, weak] {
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
        tabsLayout->insertWidget(static_cast<int>(i), tab);
        setTabOrder(previous, tab);
        setTabOrder(tab, tab->closeButton());
        previous = tab->closeButton();
        _tabs.push_back(tab);
    }
    setTabOrder(previous, _autoSave);
}

void CommandTabBar::rebuild() {
    if (_tabFiles != _store->files()) {
        makeTabs();
    }
    const auto& selected = _store->selectedFile();
    for (size_t i = 0; i < _tabs.size(); ++i) {
        const auto& file = _tabFiles[i];
        _tabs[i]->setName(file->name);
        _tabs[i]->setSelected(file == selected);
        _tabs[i]->setShowDot(file->changed && file != _hoveredFile);
    }
    if (selected != _scrolledTo) {
        _scrolledTo = selected;
        revealSelected();
    }
    _autoSave->setOn(_settings->state().autoSave);
}

void CommandTabBar::revealSelected() {
    // Once laid out, so that a new tab has its place.
    QTimer::singleShot(0, this, [this] {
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
    auto answer = std::make_shared<Answer>(Answer::none);
    auto written = std::make_shared<bool>(false);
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
                const QPoint delta =
                    wheel->pixelDelta().isNull() ? wheel->angleDelta() / 4 : wheel->pixelDelta();
                bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()));
                return true;
            }
            break;
        }
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                _pressed = true;
                _dragging = false;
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
