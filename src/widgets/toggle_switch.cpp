#include "widgets/toggle_switch.h"

#include "widgets/hover_repaint.h"
#include "widgets/theme.h"
#include "widgets/enter_press.h"

#include <QPainter>
#include <QSignalBlocker>

namespace quillon {

namespace {

// Where the track and the knob sit in each look.
struct Shape {
    QSize size;
    QMarginsF trackMargins;  // from the widget's edges
    qreal knobRadius;
    qreal knobInset;     // from the track's end to the knob's centre
    qreal outlineWidth;  // of the knob's outline
};

const Shape& shapeOf(ToggleSwitch::Style style) {
    static const Shape tinted{QSize(48, 28), QMarginsF(4, 6, 4, 6), 10, 11, 0.8};
    static const Shape filled{QSize(46, 26), QMarginsF(2, 4, 2, 4), 11, 9, 1};
    return style == ToggleSwitch::Style::filled ? filled : tinted;
}

}  // namespace

ToggleSwitch::ToggleSwitch(Style style, QWidget* parent) : QAbstractButton(parent), _style(style) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintOnHover(this);
    pressOnEnter(this);
}

QSize ToggleSwitch::sizeHint() const {
    return shapeOf(_style).size;
}

void ToggleSwitch::setOn(bool on) {
    const QSignalBlocker block(this);
    setChecked(on);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    const Theme& theme = themeOf(this);
    const Shape& shape = shapeOf(_style);
    const bool filled = _style == Style::filled;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    const QRectF track = QRectF(rect()).marginsRemoved(shape.trackMargins);
    const bool on = isChecked();
    const bool enabled = isEnabled();
    const qreal knobX = on ? track.right() - shape.knobInset : track.left() + shape.knobInset;
    const QPointF centre(knobX, track.center().y());

    const SwitchColours& colours = filled ? theme.filledSwitch : theme.tintedSwitch;
    QColor trackColor = on ? colours.trackOn : colours.trackOff;
    QColor knobColor = on ? colours.knobOn : colours.knobOff;

    // Hover or focus: a soft halo around the knob, as on touch switches.
    if (!filled && enabled && (hasFocus() || underMouse())) {
        QColor halo = trackColor;
        halo.setAlphaF(hasFocus() ? 0.22 : 0.10);
        painter.setBrush(halo);
        painter.drawEllipse(centre, 14, 14);
    }
    if (!enabled) {
        trackColor.setAlphaF(0.12);
        knobColor = colours.knobDisabled;
    }
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);

    // The knob with a faint outline so it shows on a light surface.
    painter.setBrush(knobColor);
    painter.setPen(QPen(colours.knobOutline, shape.outlineWidth));
    painter.drawEllipse(centre, shape.knobRadius, shape.knobRadius);

    if (filled && hasFocus()) {
        painter.setPen(QPen(theme.accent, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 13, 13);
    }
}

}  // namespace quillon
