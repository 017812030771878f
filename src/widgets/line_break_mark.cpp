/*
 * Finds control pictures in a laid-out text block and paints a boxed "CR" or "LF" over the space
 * each one takes up. The block function gets each character's cell from the text layout and hands
 * it to the single-mark painter, which sizes the box, stroke and letters from that cell.
 */
#include "widgets/line_break_mark.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quillon {

// When the result is false, *mark is left unset, so callers must test the result before reading
// it.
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
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A rounded box about as tall as capitals and digits, centred in the line.
    const qreal height = std::clamp(cell.height() * 0.72, 8.0, 60.0);
    QRectF box(0, 0, std::max(cell.width() - 2.0, height), height);
    box.moveCenter(cell.center());
    const qreal stroke = std::max(1.0, height / 14.0);
    painter.setPen(QPen(colour, stroke));
    painter.setBrush(Qt::NoBrush);
    const qreal half = stroke / 2;
    // A pen is centred on its path, so moving in by half the stroke keeps the outline within the
    // box.
    painter.drawRoundedRect(box.adjusted(half, half, -half, -half), height / 5, height / 5);

    // The two letters, shrunk until they fit the box.
    const QString letters =
        mark == LineBreakMark::carriageReturn ? QStringLiteral("CR") : QStringLiteral("LF");
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(std::max(6, int(height * 0.66)));
    const qreal room = box.width() - 2 * stroke - 2;
    // The loop stops at 6 pixels even if the letters are still too wide, which also guarantees
    // that it ends.
    while (font.pixelSize() > 6 && QFontMetricsF(font).horizontalAdvance(letters) > room) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, letters);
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
        // In right-to-left text the next cursor position lies to the left, hence the minimum and
        // the absolute difference below.
        const qreal right = line.cursorToX(i + 1);
        const QRectF cell(origin.x() + std::min(left, right), origin.y() + line.y(),
                          std::abs(right - left), line.height());
        paintLineBreakMark(painter, cell, mark, colour);
    }
}

}  // namespace quillon
