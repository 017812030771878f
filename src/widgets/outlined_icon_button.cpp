/*
 * Paints a round icon button and turns its clicks into a stored callback. The constructor fixes
 * the size, names the button by its label and installs the hover and Enter helpers. Painting reads
 * the theme and the button's state afresh each time, so it keeps no drawing state of its own.
 */
#include "widgets/outlined_icon_button.h"

#include "widgets/enter_press.h"
#include "widgets/hover_repaint.h"
#include "widgets/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace quillon {

namespace {
constexpr int kBox = 40;
constexpr int kIcon = 20;
}  // namespace

OutlinedIconButton::OutlinedIconButton(const QIcon& icon, std::function<void()> onPressed,
                                       const QString& label, QWidget* parent)
    : QAbstractButton(parent), _onPressed(std::move(onPressed)) {
    setIcon(icon);
    setIconSize(QSize(kIcon, kIcon));
    setToolTip(label);
    setAccessibleName(label);
    setFixedSize(kBox, kBox);
    setCursor(Qt::PointingHandCursor);
    repaintOnHover(this);
    setFocusPolicy(Qt::StrongFocus);
    pressOnEnter(this);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The callback may be empty, and calling an empty std::function throws.
        if (_onPressed) {
            _onPressed();
        }
    });
}

void OutlinedIconButton::paintEvent(QPaintEvent*) {
    const Theme& theme = themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The 1 px pen straddles the path: inset to 0.5..39.5, the ring covers 0..40 and is not
    // clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isDown() || underMouse() || hasFocus()) {
        QColor wash = theme.onSurface;
        wash.setAlphaF(isDown() ? 0.16 : 0.06);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawEllipse(box);
    }
    // Disabled buttons fade, so an unavailable action reads as such.
    const double fade = isEnabled() ? 1.0 : 0.38;
    QColor outline = theme.buttonRing.isValid() ? theme.buttonRing : QColor(Qt::black);
    // Scales the ring's own alpha instead of replacing it: a ring at 0.5 drops to 0.19 when
    // disabled.
    outline.setAlphaF(outline.alphaF() * fade);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box);

    // The picture comes tinted in the theme's colours, faded when disabled.
    const QPixmap glyph = icon().pixmap(iconSize(), devicePixelRatioF(),
                                        isEnabled() ? QIcon::Normal : QIcon::Disabled);
    if (!glyph.isNull()) {
        QRect target(QPoint(0, 0), iconSize());
        target.moveCenter(rect().center());
        painter.drawPixmap(target, glyph);
    }
}

}  // namespace quillon
