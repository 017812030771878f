#include "pages/response_pane/response_window.h"

#include "core/registry.h"
#include "pages/response_pane/chat_view.h"
#include "pages/response_pane/response_line_view.h"
#include "pages/response_pane/tag_panel.h"
#include "provider/tag_settings_notifier.h"
#include "provider/view_settings_notifier.h"
#include "widgets/default_splitter.h"
#include "widgets/split_widget.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace quillon {

namespace {

// The widgets inside `root` that Tab stops at, in the window's Tab order.
QList<QWidget*> tabStops(QWidget* root) {
    QList<QWidget*> stops;
    QWidget* start = root->window();
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if (root->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) {
            stops.append(w);
        }
    }
    return stops;
}

}  // namespace

ResponseWindow::ResponseWindow(Registry& registry, QWidget* parent)
    : QWidget(parent),
      _registry(registry),
      _viewSettings(registry.read(viewSettingProvider)),
      _tagSettings(registry.read(tagSettingsProvider)),
      _outer(new QVBoxLayout(this)),
      _views(new QWidget(this)),
      _stack(new QStackedLayout(_views)),
      _lineView(new ResponseLineView(registry)) {
    setObjectName(QStringLiteral("responseWindow"));
    _outer->setContentsMargins(0, 0, 0, 0);
    _outer->addWidget(_views);
    _stack->setContentsMargins(0, 0, 0, 0);
    _stack->addWidget(_lineView);
    connect(_viewSettings, &Notifier::changed, this, &ResponseWindow::showChosenView);
    showChosenView();
    connect(_tagSettings, &Notifier::changed, this, &ResponseWindow::showTagPanel);
    showTagPanel();
}

SplitWidget* ResponseWindow::tagSplit() const {
    return _tagSplit;
}

void ResponseWindow::showTagPanel() {
    const TagSettings& tags = _tagSettings->settings();
    if (tags.panelVisible == bool(_tagSplit)) {
        return;
    }
    if (tags.panelVisible) {
        if (!_tagPanel) {
            _tagPanel = new TagPanel(_registry, this);
        }
        _outer->removeWidget(_views);
        auto* settings = _tagSettings;
        // Small least extents, so the splitter moves in a small window too:
        // a line of the views, the panel's pattern row.
        const double viewsLeast = _lineView->fontMetrics().height() + 8.0;
        _tagSplit = new SplitWidget(
            Qt::Vertical, {_views, _tagPanel}, {1.0 - tags.panelFraction, tags.panelFraction},
            {viewsLeast, double(_tagPanel->leastExtent())},
            [settings](const QList<double>& fractions) {
                settings->setPanelFraction(fractions.value(1));
            },
            this);
        _outer->addWidget(_tagSplit);
        _views->show();
        _tagPanel->show();
        orderTabStops();
        return;
    }
    // The views come back to the window; the panel waits, hidden, for next time.
    _outer->removeWidget(_tagSplit);
    _views->setParent(this);
    _tagPanel->setParent(this);
    _tagPanel->hide();
    _outer->addWidget(_views);
    _views->show();
    delete _tagSplit;
}

void ResponseWindow::orderTabStops() {
    // A panel made after the window's other bands would come last in the
    // Tab order; it belongs right after the lines above it and the splitter.
    QList<QWidget*> chain = tabStops(_views);
    if (DefaultSplitter* handle = _tagSplit->splitter(0);
        handle && (handle->focusPolicy() & Qt::TabFocus)) {
        chain.append(handle);
    }
    chain.append(tabStops(_tagPanel));
    for (qsizetype i = 0; i + 1 < chain.size(); ++i) {
        QWidget::setTabOrder(chain[i], chain[i + 1]);
    }
}

ChatView* ResponseWindow::chatView() const {
    return _chatView;
}

TrafficView* ResponseWindow::currentView() const {
    return static_cast<TrafficView*>(_stack->currentWidget());
}

JumpToNewestButton* ResponseWindow::jumpButton() const {
    return currentView()->jumpButton();
}

void ResponseWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && _chatView) {
        _chatView->setPalette(palette());
    }
}

void ResponseWindow::showChosenView() {
    TrafficView* chosen = _lineView;
    if (_viewSettings->settings().chatStyle) {
        if (!_chatView) {
            // Made on first use: a run that never shows bubbles never pays for them.
            _chatView = new ChatView(_registry);
            _stack->addWidget(_chatView);
            // Qt gives a widget made after its ancestors' palette was set the
            // application's instead; the window hands the theme's on, here
            // and on each change (changeEvent).
            _chatView->setPalette(palette());
        }
        chosen = _chatView;
    }
    if (_stack->currentWidget() != chosen) {
        _stack->setCurrentWidget(chosen);
    }
}

}  // namespace quillon
