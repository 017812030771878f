#pragma once

#include <QString>
#include <QStringView>

class QColor;
class QPainter;
class QPointF;
class QRectF;

namespace quillon {

// A line feed or carriage return kept inside a line of text is shown as its
// control picture, U+240A or U+240D. No installed font has those, so they are
// drawn here instead: "LF" and "CR" in two small letters, one above the
// other, filling the character cell. Text given here may hold the bytes
// themselves or their pictures; either is one cell. GUI thread (a QPainter's).
inline constexpr char16_t kLineFeedPicture = u'\u240A';
inline constexpr char16_t kCarriageReturnPicture = u'\u240D';

// Whether `text` holds a mark to draw.
bool hasDrawnMarks(QStringView text);
// `text` when it holds a mark to draw, else nothing: what a laid-out piece
// keeps for drawEndingMarks().
QString keepIfMarked(const QString& text);
// `text` with the marks as spaces, for the font to lay out: each still
// takes one cell, and the font draws nothing there.
QString blankDrawnMarks(QString text);
// Draws the mark of every line feed and carriage return in `text`, laid out
// one cell (`cellWidth` by `cellHeight`) per character from `topLeft`, in the
// painter's pen colour.
void drawEndingMarks(QPainter& painter, QStringView text, const QPointF& topLeft, double cellWidth,
                     double cellHeight);
// One mark, for `c` ('\n', '\r' or their pictures), filling `cell`.
void drawLineEndingMark(QPainter& painter, const QRectF& cell, char16_t c, const QColor& colour);

}  // namespace quillon
