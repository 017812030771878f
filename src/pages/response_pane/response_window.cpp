#include "pages/response_pane/response_window.h"

#include "core/registry.h"
#include "pages/response_pane/chat_view.h"
#include "pages/response_pane/response_line_view.h"
#include "provider/view_settings_notifier.h"

#include <QStackedLayout>

namespace quillon {

ResponseWindow::ResponseWindow(Registry& registry, QWidget* parent)
    : QWidget(parent),
      _registry(registry),
      _viewSettings(registry.read(viewSettingProvider)),
      _stack(new QStackedLayout(this)),
      _lineView(new ResponseLineView(registry)) {
    setObjectName(QStringLiteral("responseWindow"));
    _stack->setContentsMargins(0, 0, 0, 0);
    _stack->addWidget(_lineView);
    connect(_viewSettings, &Notifier::changed, this, &ResponseWindow::showChosenView);
    showChosenView();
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

void ResponseWindow::showChosenView() {
    TrafficView* chosen = _lineView;
    if (_viewSettings->settings().chatStyle) {
        if (!_chatView) {
            // Made on first use: a run that never shows bubbles never pays for them.
            _chatView = new ChatView(_registry);
            _stack->addWidget(_chatView);
        }
        chosen = _chatView;
    }
    if (_stack->currentWidget() != chosen) {
        _stack->setCurrentWidget(chosen);
    }
}

}  // namespace quillon
