/*
 * Builds four toolbar-style icons, each by handing a theme icon name and a drawing lambda to one
 * shared helper. The helper sets up the pixmap, scale and pen, so each lambda only states shapes
 * in grid units.
 */
#include "widgets/drawn_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace quillon {

namespace {

// Draws on a 24 x 24 grid at twice the size, so it stays sharp on dense screens.
QIcon drawn(const QString& themeName, const QColor& color,
            const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the icon; a pixmap
        // should not be copied while it is still being painted on.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(2, 2);
        QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        draw(p);
    }
    // The drawn pixmap is only the fallback: where the desktop theme has the name, its icon wins
    // and the colour passed in has no effect.
    return QIcon::fromTheme(themeName, QIcon(pixmap));
}

}  // namespace

QIcon DrawnIcons::plus(const QColor& color) {
    return drawn(QStringLiteral("list-add"), color, [](QPainter& p) {
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    });
}

QIcon DrawnIcons::cross(const QColor& color) {
    return drawn(QStringLiteral("window-close"), color, [](QPainter& p) {
        p.drawLine(QPointF(7, 7), QPointF(17, 17));
        p.drawLine(QPointF(17, 7), QPointF(7, 17));
    });
}

QIcon DrawnIcons::save(const QColor& color) {
    return drawn(QStringLiteral("document-save"), color, [](QPainter& p) {
        QPainterPath body;
        body.moveTo(5, 4);
        body.lineTo(16, 4);
        body.lineTo(20, 8);
        body.lineTo(20, 20);
        body.lineTo(4, 20);
        body.lineTo(4, 4);
        p.drawPath(body);
        p.drawRect(QRectF(8, 4, 7, 5));
        p.drawRect(QRectF(7, 13, 10, 7));
    });
}

QIcon DrawnIcons::clear(const QColor& color) {
    return drawn(QStringLiteral("edit-clear"), color, [](QPainter& p) {
        p.drawLine(QPointF(5, 19), QPointF(19, 19));
        // The outline closes from (15, 17) back to (9, 17), two units above the base line.
        QPainterPath eraser;
        eraser.moveTo(9, 17);
        eraser.lineTo(4, 12);
        eraser.lineTo(12, 4);
        eraser.lineTo(20, 12);
        eraser.lineTo(15, 17);
        eraser.closeSubpath();
        p.drawPath(eraser);
        p.drawLine(QPointF(8, 8), QPointF(16, 16));
    });
}

}  // namespace quillon
