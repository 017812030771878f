#pragma once

#include <QColor>
#include <QFont>
#include <QRect>

class QPainter;

namespace quillon {

// Draws the line and block characters the terminal view does not take from a
// font: box drawing and block elements (U+2500 to U+259F), the scan lines
// and control pictures of the DEC special graphics set. Each fills its cell
// exactly and its lines sit at the same place in every cell of that size,
// so they join across cells and rows at any font size. Widget-free; GUI thread.
namespace terminal_box_drawing {

// Whether `ch` is drawn here rather than from a font.
inline bool handles(char32_t ch) {
    return (ch >= 0x2500 && ch <= 0x259F) || (ch >= 0x23BA && ch <= 0x23BD) ||
           (ch >= 0x2409 && ch <= 0x240D) || ch == 0x2424;
}

// Draws `ch` into `cell` (whole pixels) in `colour`; `light` is the width of
// a light line in pixels; `font` gives the letters of the control pictures.
void draw(QPainter& painter, const QRect& cell, char32_t ch, const QColor& colour, int light,
          const QFont& font);

}  // namespace terminal_box_drawing

}  // namespace quillon
