/*
 * Shows the traffic as lines or as chat bubbles, whichever the view settings ask for, with a round
 * button floating above. Both views join the stack through addView, which also connects their
 * following signal to the button's update. The button is visible while the current view is not
 * following the newest data, and a click sends that view to its end. Being outside the stacked
 * layout, the button is placed by hand.
 */
#include "pages/main_window/response_window.h"

#include "core/registry.h"
#include "core/ui/theme.h"
#include "pages/main_window/chat_view.h"
#include "pages/main_window/response_line_view.h"
#include "provider/view_settings_notifier.h"

#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>

namespace quillon {

namespace {
constexpr int kJumpInset = 20;  // from the right and bottom edges
}

JumpToNewestButton::JumpToNewestButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("jumpToNewest"));
    setToolTip(QStringLiteral("Jump to newest"));
    setAccessibleName(QStringLiteral("Jump to newest"));
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab, but a click does not take the focus away from the view.
    setFocusPolicy(Qt::TabFocus);
    // No layout manages the button, so it has to take its size itself.
    resize(sizeHint());
}

void JumpToNewestButton::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void JumpToNewestButton::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void JumpToNewestButton::paintEvent(QPaintEvent*) {
    const Theme& theme = themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margin of 2 leaves room for the shadow: shifted down by 1.5, it still ends half a pixel
    // above the widget's lower edge.
    const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
    // A soft shadow, then the disc.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 50));
    painter.drawEllipse(circle.translated(0, 1.5));
    QColor fill = theme.primary;
    // Pressed wins over hovered: 130 while held down, 115 when the pointer is merely over it.
    if (_hovered || isDown()) {
        fill = fill.lighter(isDown() ? 130 : 115);
    }
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    if (hasFocus()) {
        painter.setPen(QPen(theme.onPrimary, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(3, 3, -3, -3));
    }
    // A downward arrow.
    const QPointF c = circle.center();
    QPen pen(theme.onPrimary, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawLine(QPointF(c.x(), c.y() - 8), QPointF(c.x(), c.y() + 7));
    QPainterPath head;
    head.moveTo(c.x() - 6, c.y() + 1);
    head.lineTo(c.x(), c.y() + 7);
    head.lineTo(c.x() + 6, c.y() + 1);
    painter.drawPath(head);
}

ResponseWindow::ResponseWindow(Registry& registry, QWidget* parent)
    : QWidget(parent),
      _registry(registry),
      _viewSettings(registry.read(viewSettingProvider)),
      _stack(new QStackedLayout(this)),
      _lineView(new ResponseLineView(registry)),
      _jumpButton(new JumpToNewestButton(this)) {
    setObjectName(QStringLiteral("responseWindow"));
    _stack->setContentsMargins(0, 0, 0, 0);
    addView(_lineView);
    // Looks up the view at the time of the click, so the button works for whichever one is shown
    // then.
    connect(_jumpButton, &QAbstractButton::clicked, this, [this] { currentView()->jumpToEnd(); });
    connect(_viewSettings, &Notifier::changed, this, &ResponseWindow::showChosenView);
    _jumpButton->hide();
    showChosenView();
}

ChatView* ResponseWindow::chatView() const {
    return _chatView;
}

TrafficView* ResponseWindow::currentView() const {
    // The cast relies on the stack holding nothing but traffic views, so widgets must be added
    // through addView.
    return static_cast<TrafficView*>(_stack->currentWidget());
}

void ResponseWindow::addView(TrafficView* view) {
    // A hidden view may signal too; that does no harm, because updateJumpButton asks the current
    // view and not the sender.
    connect(view, &TrafficView::followingChanged, this, &ResponseWindow::updateJumpButton);
    _stack->addWidget(view);
}

// Runs on each change of the view settings, not just of chat style, hence the check before
// switching. Once made, the chat view stays in the stack while the lines are shown.
void ResponseWindow::showChosenView() {
    TrafficView* chosen = _lineView;
    if (_viewSettings->settings().chatStyle) {
        if (!_chatView) {
            // Made on first use: a run that never shows bubbles never pays for them.
            _chatView = new ChatView(_registry);
            addView(_chatView);
        }
        chosen = _chatView;
    }
    if (_stack->currentWidget() != chosen) {
        _stack->setCurrentWidget(chosen);
    }
    // Has to follow the switch, since one view may be at its end while the other is scrolled away.
    updateJumpButton();
}

void ResponseWindow::updateJumpButton() {
    const bool show = !currentView()->isFollowing();
    if (show) {
        placeJumpButton();
        // The chat view becomes a child after the button and would otherwise lie on top of it.
        _jumpButton->raise();
    }
    _jumpButton->setVisible(show);
}

void ResponseWindow::placeJumpButton() {
    const QSize size = _jumpButton->sizeHint();
    // In a window of 600 x 400, a button of 40 x 40 goes to x = 600 - 20 - 40 = 540 and y = 400 -
    // 20 - 40 = 340.
    _jumpButton->setGeometry(width() - kJumpInset - size.width(),
                             height() - kJumpInset - size.height(), size.width(), size.height());
}

void ResponseWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeJumpButton();
}

}  // namespace quillon
