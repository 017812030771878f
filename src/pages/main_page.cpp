/*
 * Puts together the program's main page and ties it to the settings. The constructor builds the
 * two panes first, because the split takes them, then stacks the bands and registers the watches.
 * When watched settings change, the matching method reads them afresh and sets the split's axis,
 * the page on top of the response stack or the split's identity key. In the other direction, the
 * split hands new fractions to the program settings, and the shortcuts act on the view settings
 * and the command files.
 */
#include "pages/main_page.h"

#include "core/registry.h"
#include "pages/command_pane/command_editor.h"
#include "pages/command_pane/command_tab_bar.h"
#include "pages/command_pane/repeat_strip.h"
#include "pages/command_pane/sequence_strip.h"
#include "pages/icon_bar/icon_bar.h"
#include "pages/response_pane/response_filter.h"
#include "pages/response_pane/response_window.h"
#include "pages/response_pane/tags_toggle.h"
#include "pages/response_pane/terminal_window.h"
#include "pages/status_bar/status_bar.h"
#include "provider/comm_settings_notifier.h"
#include "provider/command_file_notifier.h"
#include "provider/program_settings_notifier.h"
#include "provider/view_settings_notifier.h"
#include "view_logic/split_layout.h"
#include "widgets/split_widget.h"

#include <QHBoxLayout>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillon {

namespace {

// The filter field and, at its end, the button that shows the tag panel.
QWidget* responseFilterRow(Registry& registry) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The stretch of 1 gives the filter field the spare width, while the button keeps its own.
    layout->addWidget(new ResponseFilter(registry), 1);
    layout->addWidget(new TagsToggle(registry));
    return row;
}

// Wraps `content` in a box of fixed height with `inset` at its left and right. A null `content`
// gives an empty strip, which still takes up the full height.
QWidget* strip(QWidget* content, int inset) {
    auto* box = new QWidget;
    box->setFixedHeight(MainPage::kStripHeight);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(inset, 0, inset, 0);
    layout->setSpacing(0);
    if (content) {
        layout->addWidget(content);
    }
    return box;
}

// A strip above a body that fills the rest.
QWidget* stripAndBody(const QString& name, QWidget* stripBox, QWidget* body) {
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(stripBox);
    // The body alone has a stretch, so widgets appended to this layout later, as buildCommandPane
    // does, get their own height and the body gives way.
    layout->addWidget(body, 1);
    return page;
}

// Counts up from 1, so 0, the initial value of _splitKey, is never handed out. The counter is
// shared by all pages and not locked, which relies on calls coming from the GUI thread.
quint64 nextSplitKey() {
    static quint64 key = 0;
    return ++key;
}

}  // namespace

MainPage::MainPage(Registry& registry, QWidget* parent) : QWidget(parent), _registry(registry) {
    setObjectName(QStringLiteral("mainPage"));
    setMinimumSize(kMinimumWindowSize);
    // The platform may have no window set; then only the page's own minimum applies.
    if (const auto& window = registry.platform().window) {
        window->setMinimumSize(QSizeF(kMinimumWindowSize));
    }

    _iconBar = new IconBar(registry, this);
    _commandPane = buildCommandPane();
    _responsePane = buildResponsePane();
    auto* programSettings = registry.read(programSettingsProvider);
    // The vertical axis is just a start value, replaced by applyOrientation below. Stored
    // fractions pass through repairWindowSplit here and in renewSplitKey, before the split gets
    // them. The callback holds a plain pointer, so the program settings must outlive the split.
    _split = new SplitWidget(
        Qt::Vertical, {_commandPane, _responsePane},
        SplitLayout::repairWindowSplit(programSettings->state().windowSplit),
        [programSettings](const QList<double>& fractions) {
            programSettings->changeWindowSplit(fractions);
        },
        this);
    _statusBar = new StatusBar(registry);
    _statusBar->setObjectName(QStringLiteral("statusBar"));
    _statusBar->setParent(this);
    _statusBar->setFixedHeight(kStatusBarHeight);
    _statusBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* bands = new QVBoxLayout(this);
    bands->setContentsMargins(0, 0, 0, 0);
    bands->setSpacing(0);
    bands->addWidget(_iconBar);
    // The split takes the height that the icon bar and the status bar leave.
    bands->addWidget(_split, 1);
    bands->addWidget(_statusBar);

    renewSplitKey();
    registry.watch(programSettingsProvider, this, [this] { renewSplitKey(); });
    registry.watch(viewSettingProvider, this, [this] { applyOrientation(); });
    registry.watch(commSettingProvider, this, [this] { applyTerminalEmulation(); });
    // The watches cover later changes; these two calls bring the split and the response stack in
    // line with the settings as they are now.
    applyOrientation();
    applyTerminalEmulation();

    auto* toggle = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_1), this);
    // With window context the keys work wherever in the window the focus is, not just on the page
    // itself.
    toggle->setContext(Qt::WindowShortcut);
    connect(toggle, &QShortcut::activated, this, &MainPage::toggleOrientation);
    // The command editor takes Control+S itself while it has the focus.
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    save->setContext(Qt::WindowShortcut);
    // Holding the keys down saves once instead of over and over.
    save->setAutoRepeat(false);
    connect(save, &QShortcut::activated, this, &MainPage::saveSelectedFile);
}

// Qt::Horizontal places the panes side by side, Qt::Vertical one above the other. With `auto`, 800
// x 600 gives Qt::Horizontal, while 600 x 600 gives Qt::Vertical because the width is not strictly
// larger.
Qt::Orientation MainPage::axisFor(MainWindowOrientation orientation, QSize windowSize) {
    return effectiveOrientation(orientation, QSizeF(windowSize)) ==
                   MainWindowOrientation::horizontal
               ? Qt::Horizontal
               : Qt::Vertical;
}

QWidget* MainPage::buildCommandPane() {
    auto* tabBar = new CommandTabBar(_registry);
    auto* editor = new CommandEditor(_registry);
    // Kept so that focusCommandEditor can reach the editor after the pane is built.
    _commandEditor = editor;
    editor->setAutoFillBackground(true);
    editor->setBackgroundRole(QPalette::Base);
    QWidget* pane = stripAndBody(QStringLiteral("commandPane"), strip(tabBar, 0), editor);
    // Replaces the zero margins set by stripAndBody, so the inset surrounds the strip, the editor
    // and the two strips added below.
    pane->layout()->setContentsMargins(kPaneInset, kPaneInset, kPaneInset, kPaneInset);
    // Shown below the editor only while commands are sent repeatedly.
    pane->layout()->addWidget(new RepeatStrip(_registry));
    // Takes the editor as an argument, so the editor has to be made before it.
    pane->layout()->addWidget(new SequenceStrip(_registry, editor));
    return pane;
}

QWidget* MainPage::buildResponsePane() {
    QWidget* responseWindow = new ResponseWindow(_registry);
    QWidget* terminalWindow = new TerminalWindow(_registry);
    for (QWidget* body : {responseWindow, terminalWindow}) {
        body->setAutoFillBackground(true);
        body->setBackgroundRole(QPalette::Base);
    }
    _responsePage =
        stripAndBody(QStringLiteral("responsePage"),
                     strip(responseFilterRow(_registry), kFilterInset), responseWindow);
    // The empty strip is as high as the filter strip, so the terminal starts at the same height as
    // the response lines and does not jump on a switch.
    _terminalPage = stripAndBody(QStringLiteral("terminalPage"), strip(nullptr, 0), terminalWindow);
    // Both stay alive, so switching keeps what each shows.
    _responseStack = new QStackedWidget;
    // The first page added becomes the current one, so the response page shows until
    // applyTerminalEmulation decides.
    _responseStack->addWidget(_responsePage);
    _responseStack->addWidget(_terminalPage);

    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("responsePane"));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(kPaneInset, kPaneInset, kPaneInset, kPaneInset);
    layout->addWidget(_responseStack);
    return pane;
}

// Asks the stack rather than the setting, so the answer is what is really on view.
bool MainPage::showsTerminal() const {
    return _responseStack->currentWidget() == _terminalPage;
}

void MainPage::applyOrientation() {
    const auto orientation = _registry.read(viewSettingProvider)->settings().orientation;
    // Uses the page's size as well as the setting, since `auto` depends on the shape. That is why
    // resizeEvent calls this too.
    _split->setAxis(axisFor(orientation, size()));
}

void MainPage::applyTerminalEmulation() {
    const bool terminal = _registry.read(commSettingProvider)->settings().terminalEmulation;
    // Only the pane's content changes; the split and its fractions stay.
    _responseStack->setCurrentWidget(terminal ? _terminalPage : _responsePage);
}

// Takes a fresh key on each call, whichever program setting changed, and hands it over together
// with the repaired fractions. Callers of splitKey() should not expect the key to last beyond the
// next such change.
void MainPage::renewSplitKey() {
    _splitKey = nextSplitKey();
    const auto& stored = _registry.read(programSettingsProvider)->state().windowSplit;
    _split->setIdentityKey(_splitKey, SplitLayout::repairWindowSplit(stored));
}

void MainPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // size() already returns the new size when the event arrives, so the axis is chosen from the
    // current shape.
    applyOrientation();
}

void MainPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Gives the focus on the first show only; when the page is hidden and shown again, the focus
    // is not forced back to the editor.
    if (!_focusGiven) {
        _focusGiven = true;
        focusCommandEditor();
    }
}

void MainPage::focusCommandEditor() {
    // The editor's keys (Enter, Control+A, Control+S) work while it has the focus.
    if (_commandEditor) {
        _commandEditor->setFocus(Qt::OtherFocusReason);
    }
}

void MainPage::toggleOrientation() {
    // Changes the setting and nothing else; setting the split's axis is left to applyOrientation.
    // It passes the same page size that applyOrientation uses.
    _registry.read(viewSettingProvider)->toggleOrientation(QSizeF(size()));
}

void MainPage::saveSelectedFile() {
    auto* commands = _registry.read(commandProvider);
    // With no file selected, Control+S does nothing.
    if (const auto file = commands->selectedFile()) {
        commands->saveFile(file);
    }
}

}  // namespace quillon
