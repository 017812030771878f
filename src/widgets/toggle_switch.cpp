#include "widgets/toggle_switch.h"

#include "widgets/hover_repaint.h"
#include "widgets/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

namespace quillon {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintOnHover(this);
}

void ToggleSwitch::setOn(bool on) {
    const QSignalBlocker block(this);
    setChecked(on);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    const Theme& theme = themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    const QRectF track(4, 6, width() - 8, 16);
    const qreal knob = 22;
    const bool on = isChecked();
    const bool enabled = isEnabled();

    // Focus or hover: a soft halo around the knob, as on touch switches.
    const qreal knobX = on ? track.right() - knob / 2 : track.left() + knob / 2;
    const QPointF centre(knobX, track.center().y());
    if (enabled && (hasFocus() || underMouse())) {
        QColor halo = on ? theme.primary : theme.onSurface;
        halo.setAlphaF(hasFocus() ? 0.22 : 0.10);
        painter.setBrush(halo);
        painter.drawEllipse(centre, 14, 14);
    }

    QColor trackColor = on ? theme.primary : theme.onSurface;
    trackColor.setAlphaF(on ? 0.55 : 0.30);
    if (theme.dark && on) {
        trackColor = theme.primary;
        trackColor.setAlphaF(0.75);
    }
    QColor knobColor = on ? theme.primary : (theme.dark ? QColor(0xFFBDBDBD) : QColor(0xFFFAFAFA));
    if (theme.dark && on) {
        knobColor = theme.primary.lighter(135);
    }
    if (!enabled) {
        trackColor.setAlphaF(0.12);
        knobColor = theme.dark ? QColor(0xFF616161) : QColor(0xFFBDBDBD);
    }
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);

    // The knob with a faint outline so it shows on a light surface.
    painter.setBrush(knobColor);
    QColor outline = Qt::black;
    outline.setAlphaF(0.25);
    painter.setPen(QPen(outline, 0.8));
    painter.drawEllipse(centre, knob / 2 - 1, knob / 2 - 1);
}

}  // namespace quillon
