#include "widgets/line_break_mark.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quillon {

bool lineBreakMarkOf(QChar c, LineBreakMark* mark) {
    if (c.unicode() == u'\u240D') {
        *mark = LineBreakMark::carriageReturn;
        return true;
    }
    if (c.unicode() == u'\u240A') {
        *mark = LineBreakMark::lineFeed;
        return true;
    }
    return false;
}

void paintLineBreakMark(QPainter& painter, const QRectF& cell, LineBreakMark mark,
                        const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A box as tall as capital letters, centred in the line, at least as wide
    // as it needs for a readable arrow.
    const qreal height = std::clamp(cell.height() * 0.62, 7.0, 40.0);
    const qreal width = std::max(cell.width() - 2.0, height * 0.7);
    QRectF box(0, 0, width, height);
    box.moveCenter(cell.center());
    const qreal stroke = std::max(1.0, height / 12.0);
    QPen pen(colour, stroke);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal half = stroke / 2;
    painter.drawRoundedRect(box.adjusted(half, half, -half, -half), height / 6, height / 6);

    // The arrow inside, with a solid head.
    const QRectF inner = box.adjusted(box.width() * 0.22, box.height() * 0.2,
                                      -box.width() * 0.22, -box.height() * 0.2);
    const qreal head = std::min(inner.width(), inner.height()) * 0.55;
    QPainterPath tip;
    QLineF shaft;
    if (mark == LineBreakMark::lineFeed) {
        const qreal x = inner.center().x();
        shaft = QLineF(x, inner.top(), x, inner.bottom() - head * 0.6);
        tip.moveTo(x, inner.bottom());
        tip.lineTo(x - head / 2, inner.bottom() - head * 0.8);
        tip.lineTo(x + head / 2, inner.bottom() - head * 0.8);
    } else {
        const qreal y = inner.center().y();
        shaft = QLineF(inner.right(), y, inner.left() + head * 0.6, y);
        tip.moveTo(inner.left(), y);
        tip.lineTo(inner.left() + head * 0.8, y - head / 2);
        tip.lineTo(inner.left() + head * 0.8, y + head / 2);
    }
    tip.closeSubpath();
    painter.drawLine(shaft);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(tip);
    painter.restore();
}

void paintLineBreakMarks(QPainter& painter, const QTextBlock& block, const QPointF& origin,
                         const QColor& colour) {
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0) {
        return;
    }
    const QString text = block.text();
    for (int i = 0; i < text.size(); ++i) {
        LineBreakMark mark;
        if (!lineBreakMarkOf(text[i], &mark)) {
            continue;
        }
        const QTextLine line = layout->lineForTextPosition(i);
        if (!line.isValid()) {
            continue;
        }
        const qreal left = line.cursorToX(i);
        const qreal right = line.cursorToX(i + 1);
        const QRectF cell(origin.x() + std::min(left, right), origin.y() + line.y(),
                          std::abs(right - left), line.height());
        paintLineBreakMark(painter, cell, mark, colour);
    }
}

}  // namespace quillon
