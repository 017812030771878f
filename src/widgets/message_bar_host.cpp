/*
 * Queues messages and shows them one after another in a bar that slides up from the parent's
 * bottom edge and back down. A message goes from the queue to _current, where it stays until the
 * slide out has finished; that step clears it and takes the next, or hides the bar. While _current
 * is set, new messages only join the queue. A single-shot timer starts the way out, and an event
 * filter on the parent keeps a resting bar in place on resize.
 */
#include "widgets/message_bar_host.h"

#include "widgets/theme.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>

namespace quillon {

namespace {
constexpr int kSlideMs = 180;
constexpr int kPadH = 16;
constexpr int kPadV = 14;
}  // namespace

MessageBarHost::MessageBarHost(QWidget* parent) : QWidget(parent), _label(new QLabel(this)) {
    setObjectName(QStringLiteral("messageBarHost"));
    setAccessibleName(QStringLiteral("Message"));
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPadH, kPadV, kPadH, kPadV);
    layout->addWidget(_label);
    _timer.setSingleShot(true);
    _timer.setInterval(kDisplayMs);
    connect(&_timer, &QTimer::timeout, this, &MessageBarHost::slideAway);
    // The parent is used without a check, so it must not be null.
    parent->installEventFilter(this);
    hide();
}

QColor MessageBarHost::colorFor(MessageKind kind) const {
    const Theme& theme = themeOf(this);
    return kind == MessageKind::error ? theme.errorMessage : theme.infoMessage;
}

QString MessageBarHost::currentText() const {
    return _current ? _current->text : QString();
}

std::optional<MessageKind> MessageBarHost::currentKind() const {
    return _current ? std::optional<MessageKind>(_current->kind) : std::nullopt;
}

void MessageBarHost::showMessage(const QString& text, MessageKind kind) {
    // Queued even when nothing is showing, so showNext() has one source and the order of arrival
    // holds.
    _queue.push_back({text, kind});
    if (!_current) {
        showNext();
    }
}

void MessageBarHost::showNext() {
    if (_queue.empty()) {
        hide();
        return;
    }
    _current = _queue.front();
    _queue.pop_front();

    _label->setText(_current->text);
    QPalette pal = _label->palette();
    const Theme& theme = themeOf(this);
    pal.setColor(QPalette::WindowText,
                 _current->kind == MessageKind::error ? theme.onErrorMessage : theme.onInfoMessage);
    _label->setPalette(pal);

    // Measured after the text is set, because a wrapped text decides the bar's height.
    const QRect rest = restingGeometry();
    // Starts just out of view: in a parent 600 high, a 48-pixel bar rests at 552 and starts at
    // 600.
    setGeometry(rest.translated(0, rest.height()));
    show();
    raise();  // above the page and any dialog page of the frame
    auto* slide = new QPropertyAnimation(this, "pos", this);
    slide->setDuration(kSlideMs);
    slide->setEndValue(rest.topLeft());
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    // The animation deletes itself when it stops; _slide is a QPointer, so it then turns null
    // instead of dangling.
    _slide = slide;

    // The display time includes the slide in: of 3000 ms, the bar is at rest for about 2820.
    _timer.start();
    // Screen readers announce it; the bar itself never takes the focus.
    QAccessibleEvent alert(_label, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    emit messageShown(_current->text, _current->kind);
}

void MessageBarHost::slideAway() {
    // Two animations must not drive the position at once. With no start value set, the new one
    // begins wherever the bar is now.
    if (_slide) {
        _slide->stop();
    }
    auto* slide = new QPropertyAnimation(this, "pos", this);
    slide->setDuration(kSlideMs);
    // QRect's bottom is its last row, 599 in a parent 600 high, so one more pixel puts the bar
    // fully outside.
    slide->setEndValue(restingGeometry().bottomLeft() + QPoint(0, 1));
    connect(slide, &QPropertyAnimation::finished, this, &MessageBarHost::finishCurrent);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    _slide = slide;
}

void MessageBarHost::finishCurrent() {
    if (!_current) {
        return;
    }
    // Cleared before moving on, since showNext() leaves _current alone when the queue is empty and
    // the bar must then count as idle.
    _current.reset();
    showNext();
}

QRect MessageBarHost::restingGeometry() const {
    const QWidget* p = parentWidget();
    const int width = p->width();
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                     : layout()->totalSizeHint().height();
    return QRect(0, p->height() - height, width, height);
}

bool MessageBarHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && _current) {
        // A running slide keeps control of the position, so the bar is placed here only when it is
        // at rest.
        if (!_slide || _slide->state() != QAbstractAnimation::Running) {
            setGeometry(restingGeometry());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MessageBarHost::paintEvent(QPaintEvent*) {
    if (!_current) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), colorFor(_current->kind));
}

}  // namespace quillon
