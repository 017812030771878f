/*
 * Keeps the blend between close button and dot in one number, _closeShown: the fade writes it, and
 * both the button's opacity and the painted dot follow it. Pointer, tab focus and button focus all
 * run into reportHover, which folds them into one hoverChanged signal. The tab doesn't switch its
 * own dot on hover; its owner answers the signal by calling setShowDot. The setters return early
 * when nothing changes, so an owner can call them on each refresh without restarting the fade.
 */
#include "pages/command_pane/command_tab.h"

#include "widgets/accessible_role.h"
#include "widgets/enter_press.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace quillon {

CommandTab::CommandTab(QWidget* parent) : QWidget(parent) {
    setAccessibleRole(this, QAccessible::PageTab);
    setAccessibleSelected(this, false);
    setAccessiblePressable(this);
    // Reached with Tab; a click leaves the focus in the editor.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(30);

    _label = new QLabel(this);
    _slot = new QWidget(this);
    _slot->setFixedSize(slotWidth, slotWidth);
    _close = new QToolButton(_slot);
    _close->setToolTip(QStringLiteral("Close file"));
    _close->setAccessibleName(QStringLiteral("Close file"));
    _close->setAutoRaise(true);
    _close->setIconSize(QSize(16, 16));
    _close->setFixedSize(slotWidth, slotWidth);
    _close->setFocusPolicy(Qt::TabFocus);
    _closeOpacity = new QGraphicsOpacityEffect(_close);
    _closeOpacity->setOpacity(1);
    _close->setGraphicsEffect(_closeOpacity);
    pressOnEnter(_close);
    deferAccessiblePress(_close);  // the close question runs a loop of its own
    _close->installEventFilter(this);
    connect(_close, &QToolButton::clicked, this, &CommandTab::closePressed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 4, 0);
    row->setSpacing(4);
    row->addWidget(_label);
    row->addWidget(_slot);

    _fade.setDuration(fadeMs);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _closeShown = v.toReal();
        _closeOpacity->setOpacity(_closeShown);
        update();
    });
    // Runs when a fade reaches its end, not when setShowDot stops one halfway, so a fade-out that
    // was turned back doesn't hide the button.
    connect(&_fade, &QVariantAnimation::finished, this, [this] {
        // A faded-out button takes no clicks and no focus.
        _close->setVisible(!_showDot);
    });
    applyColors();
}

QString CommandTab::name() const {
    return _label->text();
}

void CommandTab::setName(const QString& name) {
    if (_label->text() != name) {
        _label->setText(name);
        // Both this and setGone build the accessible name from the label and _gone, so the order
        // in which they are called makes no difference.
        setAccessibleName(_gone ? goneName(name) : name);
    }
}

QString CommandTab::goneName(const QString& name) {
    return QStringLiteral("%1, deleted on disk").arg(name);
}

void CommandTab::setGone(bool gone) {
    if (_gone == gone) {
        return;
    }
    _gone = gone;
    QFont font = _label->font();
    font.setStrikeOut(gone);
    font.setItalic(gone);
    _label->setFont(font);
    setToolTip(gone ? QStringLiteral("Deleted on disk: saving writes it again") : QString());
    setAccessibleName(gone ? goneName(_label->text()) : _label->text());
}

void CommandTab::setSelected(bool selected) {
    if (_selected != selected) {
        _selected = selected;
        setAccessibleSelected(this, selected);
        applyColors();
        update();
    }
}

void CommandTab::setShowDot(bool showDot) {
    if (_showDot == showDot) {
        return;
    }
    _showDot = showDot;
    if (!showDot) {
        // A finished fade-out has hidden the button, so it must be shown before its opacity can
        // rise. In the other direction it stays visible until the fade ends.
        _close->setVisible(true);
    }
    _fade.stop();
    // Starts from the blend now on screen, so a change of direction doesn't jump: turned back at
    // 0.4, the fade runs from 0.4 to 1, again over the full fadeMs.
    _fade.setStartValue(_closeShown);
    _fade.setEndValue(showDot ? 0.0 : 1.0);
    _fade.start();
}

void CommandTab::applyColors() {
    const Theme& theme = themeOf(this);
    // Only the label's palette is changed. Setting the tab's own here would send it another
    // PaletteChange, which changeEvent answers by calling this method.
    QPalette p = _label->palette();
    p.setColor(QPalette::WindowText, _selected ? theme.primaryText : theme.tabLabel);
    _label->setPalette(p);
    _close->setIcon(tintedIcon(IconName::cross, theme));
}

void CommandTab::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        applyColors();
    }
    QWidget::changeEvent(event);
}

QRectF CommandTab::dotRect() const {
    // The slot is a direct child of the tab, so its geometry is already in the coordinates
    // paintEvent draws in.
    const QRect slot = _slot->geometry();
    return QRectF(slot.center().x() - dotSize / 2.0 + 0.5, slot.center().y() - dotSize / 2.0 + 0.5,
                  dotSize, dotSize);
}

void CommandTab::paintEvent(QPaintEvent*) {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        p.fillRect(rect(), theme.focus);
    }
    if (_selected) {
        p.fillRect(QRect(0, height() - 2, width(), 2), theme.primaryText);
    }
    if (_closeShown < 1) {
        // The dot is the complement of the button: with the button at 0.25, the dot is painted at
        // 0.75.
        p.setOpacity(1 - _closeShown);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.primaryText);
        p.drawEllipse(dotRect());
    }
    if (hasFocus()) {
        // The dot may have left the painter partly or nearly transparent; the focus frame needs
        // full opacity again.
        p.setOpacity(1);
        p.setPen(QPen(theme.primaryText, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // The half pixels put the 1-pixel pen on whole pixels. At a height of 30 the lower edge
        // lies at 27.5 and covers row 27, clear of the selection line in rows 28 and 29.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -2.5));
    }
}

void CommandTab::reportHover() {
    // A keyboard user reaches the close button of a changed file too: the
    // focus on the tab reveals it, and it stays while it has the focus.
    const bool hovered = _pointerOver || hasFocus() || _close->hasFocus();
    // Only a change is reported. When the focus moves from the tab to its close button, Qt has
    // already set the new focus widget as the FocusOut arrives, so the value stays true and no
    // signal goes out.
    if (hovered != _hoverReported) {
        _hoverReported = hovered;
        emit hoverChanged(hovered);
    }
}

void CommandTab::enterEvent(QEnterEvent* event) {
    _pointerOver = true;
    reportHover();
    update();
    QWidget::enterEvent(event);
}

void CommandTab::leaveEvent(QEvent* event) {
    _pointerOver = false;
    reportHover();
    update();
    QWidget::leaveEvent(event);
}

void CommandTab::focusInEvent(QFocusEvent* event) {
    reportHover();
    QWidget::focusInEvent(event);
}

void CommandTab::focusOutEvent(QFocusEvent* event) {
    reportHover();
    QWidget::focusOutEvent(event);
}

bool CommandTab::eventFilter(QObject* watched, QEvent* event) {
    // The button's focus events go to the button and not to the tab, so they are watched here.
    // They are not consumed: the button still handles them.
    if (watched == _close &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        reportHover();
    }
    return QWidget::eventFilter(watched, event);
}

void CommandTab::mouseReleaseEvent(QMouseEvent* event) {
    // A press that slides off the tab before the release doesn't activate it. The tab bar filters
    // this event first and swallows it at the end of a drag.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        activate();
    }
    QWidget::mouseReleaseEvent(event);
}

void CommandTab::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        // A held key activates once. Its repeats are still consumed, so they don't travel on to
        // the parent.
        if (!event->isAutoRepeat()) {
            activate();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace quillon
