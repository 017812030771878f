/*
 * Draws the status bar's pictures from vector paths and wraps them in a QIcon. statusIcon() gives
 * a new engine to the icon; on each request the engine maps a 24-unit grid onto the target
 * rectangle and drawIcon() draws the chosen shape there. Pixmap requests go through the same
 * paint(), so both routes give the same picture. The engine holds just the kind and the colour and
 * caches nothing, so another colour takes a new icon.
 */
#include "pages/status_bar/status_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

namespace quillon {

namespace {

// Paths on a 24 x 24 grid, stroked or filled at any size.
void drawIcon(QPainter& p, StatusIcon kind, const QColor& color) {
    // The width is in grid units and scales with the picture: 2 units become 4 pixels at 48 x 48.
    // The stroke reaches 1 unit past its path, so shapes need that much room inside the grid.
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (kind) {
        case StatusIcon::usb: {
            // The trident: a stem with an arrow head, a round and a square branch.
            p.drawLine(QPointF(12, 4), QPointF(12, 18));
            QPainterPath head;
            head.moveTo(12, 1.5);
            head.lineTo(14.5, 5.5);
            head.lineTo(9.5, 5.5);
            head.closeSubpath();
            p.setBrush(color);
            p.drawPath(head);
            p.drawEllipse(QPointF(12, 20), 2.2, 2.2);
            // The brush goes off again because drawPath fills an open path as if it were closed:
            // the bent branch would become a solid triangle.
            p.setBrush(Qt::NoBrush);
            QPainterPath left;
            left.moveTo(12, 15);
            left.lineTo(7, 11.5);
            left.lineTo(7, 9);
            p.drawPath(left);
            p.setBrush(color);
            p.drawEllipse(QPointF(7, 7.5), 1.8, 1.8);
            p.setBrush(Qt::NoBrush);
            QPainterPath right;
            right.moveTo(12, 13);
            right.lineTo(17, 10);
            right.lineTo(17, 8);
            p.drawPath(right);
            p.setBrush(color);
            p.drawRect(QRectF(15.5, 4.5, 3, 3));
            break;
        }
        case StatusIcon::network: {
            // One box above, three below, joined by a bus.
            p.drawRoundedRect(QRectF(8.5, 2.5, 7, 5.5), 1, 1);
            p.drawLine(QPointF(12, 8), QPointF(12, 12));
            p.drawLine(QPointF(4.5, 12), QPointF(19.5, 12));
            // Boxes are 5 wide around each centre, so they span 2 to 7, 9.5 to 14.5 and 17 to 22.
            // Of the 2.5 units between them the strokes take 2.
            for (const qreal x : {4.5, 12.0, 19.5}) {
                p.drawLine(QPointF(x, 12), QPointF(x, 15.5));
                p.drawRoundedRect(QRectF(x - 2.5, 15.5, 5, 5), 1, 1);
            }
            break;
        }
        case StatusIcon::download: {
            p.drawLine(QPointF(12, 3), QPointF(12, 15));
            QPainterPath arrow;
            arrow.moveTo(7, 10.5);
            arrow.lineTo(12, 15.5);
            arrow.lineTo(17, 10.5);
            p.drawPath(arrow);
            QPainterPath tray;
            tray.moveTo(4, 16);
            tray.lineTo(4, 20.5);
            tray.lineTo(20, 20.5);
            tray.lineTo(20, 16);
            p.drawPath(tray);
            break;
        }
        case StatusIcon::remove: {
            p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
            QPainterPath lid;
            lid.moveTo(9, 6.5);
            lid.lineTo(9.5, 3.5);
            lid.lineTo(14.5, 3.5);
            lid.lineTo(15, 6.5);
            p.drawPath(lid);
            QPainterPath can;
            can.moveTo(6, 6.5);
            can.lineTo(7.2, 20.5);
            can.lineTo(16.8, 20.5);
            can.lineTo(18, 6.5);
            p.drawPath(can);
            p.drawLine(QPointF(10, 10), QPointF(10.3, 17));
            p.drawLine(QPointF(14, 10), QPointF(13.7, 17));
            break;
        }
    }
}

// Draws at the size and pixel ratio asked for, so the picture stays sharp.
class StatusIconEngine : public QIconEngine {
public:
    StatusIconEngine(StatusIcon kind, QColor color) : _kind(kind), _color(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = _color;
        // Other modes look like the normal one. The 0.4 replaces the colour's own alpha; it does
        // not multiply it.
        if (mode == QIcon::Disabled) {
            color.setAlphaF(0.4);
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Moving comes before scaling, so the offset stays in the caller's units. The other way
        // round, a 48-wide rectangle at x = 10 would be drawn at x = 20.
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 24.0, rect.height() / 24.0);
        drawIcon(*painter, _kind, color);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // The size counts logical units: 16 x 16 at scale 2 gives 32 x 32 pixels with ratio 2. The
        // painter then works in logical units, which is why paint() gets the unscaled size.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap has undefined content, so it must be filled before the shapes go on top.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new StatusIconEngine(_kind, _color); }

private:
    StatusIcon _kind;
    QColor _color;
};

}  // namespace

QIcon statusIcon(StatusIcon kind, const QColor& color) {
    return QIcon(new StatusIconEngine(kind, color));
}

}  // namespace quillon
