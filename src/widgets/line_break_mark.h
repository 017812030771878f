#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QTextBlock;

namespace quillon {

// A stored carriage return or line feed drawn in place of its character:
// no installed font has the control pictures U+240D and U+240A, and both
// would show as the same empty box. Each is a small outlined box with the
// letters "CR" or "LF", told apart at a glance. GUI thread.
enum class LineBreakMark { carriageReturn, lineFeed };

// How much wider than its own glyph a control picture is set (a percentage
// letter spacing), so that its mark has room for two letters.
inline constexpr int kLineBreakMarkSpacing = 280;

// The mark that stands for `c`, when it is one of the two control pictures.
bool lineBreakMarkOf(QChar c, LineBreakMark* mark);

// Paints `mark` inside `cell` (the character's box: its advance by the line's
// height) in `colour`; the painter's state is kept.
void paintLineBreakMark(QPainter& painter, const QRectF& cell, LineBreakMark mark,
                        const QColor& colour);

// Paints the marks of every control picture in `block`, laid out, whose top
// left is at `origin` in the painter's coordinates.
void paintLineBreakMarks(QPainter& painter, const QTextBlock& block, const QPointF& origin,
                         const QColor& colour);

}  // namespace quillon
