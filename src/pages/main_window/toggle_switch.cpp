/*
 * Draws a switch whose thumb position and track colour both follow _position, from 0 to 1. A
 * user's click reaches it through toggled() and the animation, while setOn() writes it directly;
 * each change asks for a repaint.
 */
#include "pages/main_window/toggle_switch.h"

#include "core/ui/theme.h"

#include <QPainter>
#include <QSignalBlocker>

namespace quillon {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    _slide.setDuration(150);
    connect(&_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _position = v.toReal();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        _slide.stop();
        // Starting from the current position lets a click in mid-slide turn the thumb round
        // without a jump.
        _slide.setStartValue(_position);
        _slide.setEndValue(on ? 1.0 : 0.0);
        _slide.start();
    });
}

void ToggleSwitch::setOn(bool on) {
    if (isChecked() == on) {
        return;  // leaves a running slide alone
    }
    // Blocking also silences the constructor's own toggled() handler, which would otherwise start
    // the slide.
    const QSignalBlocker block(this);
    setChecked(on);
    // A slide still running would overwrite _position at its next step.
    _slide.stop();
    _position = on ? 1.0 : 0.0;
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 2, -1, -2);
    const qreal radius = track.height() / 2;
    QColor off = palette().color(QPalette::Mid);
    QColor fill =
        QColor::fromRgbF(off.redF() + (theme.primary.redF() - off.redF()) * _position,
                         off.greenF() + (theme.primary.greenF() - off.greenF()) * _position,
                         off.blueF() + (theme.primary.blueF() - off.blueF()) * _position);
    if (!isEnabled()) {
        fill.setAlphaF(0.4);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);
    const qreal d = track.height() - 4;
    // At 36 by 20 the track is 34 wide and d is 12, so x runs from 3 to 21.
    const qreal x = track.left() + 2 + (track.width() - 4 - d) * _position;
    p.setBrush(theme.onPrimary);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(theme.primary, 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
    }
}

}  // namespace quillon
