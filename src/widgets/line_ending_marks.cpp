/*
 * Handles line feeds and carriage returns that sit inside a line of cell-based text. One set of
 * predicates decides what counts as a mark, so testing, blanking and drawing agree. A caller can
 * lay out the blanked text and then draw the marks over it from the unblanked text, as both have
 * the same length and index.
 */
#include "widgets/line_ending_marks.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

bool isLineFeed(char16_t c) {
    return c == u'\n' || c == kLineFeedPicture;
}

bool isCarriageReturn(char16_t c) {
    return c == u'\r' || c == kCarriageReturnPicture;
}

bool isDrawnMark(QChar c) {
    return isLineFeed(c.unicode()) || isCarriageReturn(c.unicode());
}

}  // namespace

bool hasDrawnMarks(QStringView text) {
    return std::any_of(text.begin(), text.end(), isDrawnMark);
}

QString keepIfMarked(const QString& text) {
    return hasDrawnMarks(text) ? text : QString();
}

// Works on its own copy and swaps characters one for one, so every later character keeps its cell.
QString blankDrawnMarks(QString text) {
    for (QChar& c : text) {
        if (isDrawnMark(c)) {
            c = QLatin1Char(' ');
        }
    }
    return text;
}

void drawLineEndingMark(QPainter& painter, const QRectF& cell, char16_t c, const QColor& colour) {
    const bool lineFeed = isLineFeed(c);
    if (!lineFeed && !isCarriageReturn(c)) {
        return;
    }
    painter.save();
    // Bold letters a little under half the cell high, so that two fit above
    // each other and stay legible at small sizes; never wider than the cell.
    QFont font = painter.font();
    font.setBold(true);
    // A cell 8 wide and 16 high gives min(7.36, 7.6), rounded down to 7 pixels; the size never
    // drops below 5.
    font.setPixelSize(
        std::max(5, int(std::floor(std::min(cell.height() * 0.46, cell.width() * 0.95)))));
    painter.setFont(font);
    painter.setPen(colour);
    const QRectF upper(cell.left(), cell.top(), cell.width(), cell.height() / 2);
    const QRectF lower(cell.left(), cell.center().y(), cell.width(), cell.height() / 2);
    const int centred = Qt::AlignHCenter | Qt::AlignVCenter;
    painter.drawText(upper, centred, lineFeed ? QStringLiteral("L") : QStringLiteral("C"));
    painter.drawText(lower, centred, lineFeed ? QStringLiteral("F") : QStringLiteral("R"));
    painter.restore();
}

void drawEndingMarks(QPainter& painter, QStringView text, const QPointF& topLeft, double cellWidth,
                     double cellHeight) {
    // Read once up front, as the colour for every mark in the text.
    const QColor colour = painter.pen().color();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isDrawnMark(text[i])) {
            // The index alone sets the position: with cells 8 wide, the character at index 3
            // starts 24 to the right of topLeft.
            const QRectF cell(topLeft.x() + double(i) * cellWidth, topLeft.y(), cellWidth,
                              cellHeight);
            drawLineEndingMark(painter, cell, text[i].unicode(), colour);
        }
    }
}

}  // namespace quillon
