/*
 * Paints one character cell with filled rectangles, stroked paths or small letters, picked by code
 * point. draw() derives the line widths from the light width, then hands the cell to one helper.
 * Plain box lines go from kArms through drawLines to drawAxis, which runs once per axis and leaves
 * the painting to a callback. The rectangle helpers work in whole pixels measured from the cell's
 * own origin, so equal cells get equal line positions. Helpers that change the clip, pen or font
 * save the painter and restore it.
 */
#include "pages/response_pane/terminal_box_drawing.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillon::terminal_box_drawing {

namespace {

// U+2500..U+257F: the weight of the arm to the left, right, up and down
// (two bits each, in that order from the low bits): 0 none, 1 light,
// 2 heavy, 3 double.
constexpr unsigned char kArms[128] = {
    0x05, 0x0A, 0x50, 0xA0, 0x05, 0x0A, 0x50, 0xA0, 0x05, 0x0A, 0x50, 0xA0, 0x44, 0x48, 0x84, 0x88,
    0x41, 0x42, 0x81, 0x82, 0x14, 0x18, 0x24, 0x28, 0x11, 0x12, 0x21, 0x22, 0x54, 0x58, 0x64, 0x94,
    0xA4, 0x68, 0x98, 0xA8, 0x51, 0x52, 0x61, 0x91, 0xA1, 0x62, 0x92, 0xA2, 0x45, 0x46, 0x49, 0x4A,
    0x85, 0x86, 0x89, 0x8A, 0x15, 0x16, 0x19, 0x1A, 0x25, 0x26, 0x29, 0x2A, 0x55, 0x56, 0x59, 0x5A,
    0x65, 0x95, 0xA5, 0x66, 0x69, 0x96, 0x99, 0x6A, 0x9A, 0xA6, 0xA9, 0xAA, 0x05, 0x0A, 0x50, 0xA0,
    0x0F, 0xF0, 0x4C, 0xC4, 0xCC, 0x43, 0xC1, 0xC3, 0x1C, 0x34, 0x3C, 0x13, 0x31, 0x33, 0x5C, 0xF4,
    0xFC, 0x53, 0xF1, 0xF3, 0x4F, 0xC5, 0xCF, 0x1F, 0x35, 0x3F, 0x5F, 0xF5, 0xFF, 0x44, 0x41, 0x11,
    0x14, 0x00, 0x00, 0x00, 0x01, 0x10, 0x04, 0x40, 0x02, 0x20, 0x08, 0x80, 0x09, 0x90, 0x06, 0x60,
};

// The values equal the two-bit fields of kArms, so a masked field compares directly with them.
enum Weight { none = 0, light = 1, heavy = 2, twin = 3 };

// A band of `width` pixels centred on `centre`: [first, end).
struct Band {
    int first, end;
};

Band band(int centre, int width) {
    // With an even width the extra pixel falls before the centre: centre 10 gives [9, 11) for
    // width 2 and [9, 12) for width 3.
    const int first = centre - width / 2;
    return {first, first + width};
}

// The geometry shared by every cell of one size.
struct Grid {
    // For a light width of 1, heavy is 2 and offset is 2, so a double line at centre 10 covers
    // pixels 8 and 12.
    int light, heavy, offset;  // offset: of each line of a double one from the centre
    int thickness(int weight) const { return weight == heavy ? this->heavy : this->light; }
    // The bands an arm of `weight` across `centre` covers.
    int bands(int weight, int centre, Band out[2]) const {
        // `out` needs room for two bands even when the result is smaller: for `none` the first is
        // still written, but the count of 0 tells the caller to ignore it.
        if (weight == twin) {
            out[0] = band(centre - offset, light);
            out[1] = band(centre + offset, light);
            return 2;
        }
        out[0] = band(centre, thickness(weight));
        return weight == none ? 0 : 1;
    }
};

// Arms along one axis (`along`: left/up then right/down) against the two
// across it (`across`: up/left then down/right). Draws through `fill(a0, a1,
// b0, b1)`, a along this axis and b across it.
template <class Fill>
void drawAxis(const Grid& g, int start, int size, int centreAlong, int centreAcross,
              const int along[2], const int across[2], Fill fill) {
    // Two double arms give two bands each, hence four. The second arm writes after the bands
    // counted so far.
    Band crossing[4];
    int n = 0;
    for (int side = 0; side < 2; ++side) {
        n += g.bands(across[side], centreAlong, crossing + n);
    }
    for (int side = 0; side < 2; ++side) {
        const int weight = along[side];
        if (weight == none) {
            continue;
        }
        const bool toStart = side == 0;
        if (weight != twin) {
            // Through the whole crossing, so corners and tees close.
            Band own = band(centreAlong, g.thickness(weight));
            int lo = own.first;
            int hi = own.end;
            // Widens the arm's end to the outermost edge of what crosses it. With the centre at 5,
            // a light arm of width 1 alone would start at 5; against a heavy one of width 2,
            // covering [4, 6), it starts at 4.
            for (int i = 0; i < n; ++i) {
                lo = std::min(lo, crossing[i].first);
                hi = std::max(hi, crossing[i].end);
            }
            const Band line = band(centreAcross, g.thickness(weight));
            if (toStart) {
                fill(start, hi, line.first, line.end);
            } else {
                fill(lo, start + size, line.first, line.end);
            }
            continue;
        }
        for (int line = 0; line < 2; ++line) {
            // The line on the side of across[line]: it stops at an arm
            // coming in on its side, or runs to the far side of one coming
            // in on the other.
            const Band self = band(centreAcross + (line == 0 ? -g.offset : g.offset), g.light);
            const int near = across[line];
            const int far = across[1 - line];
            Band stop[2];
            int edge;
            if (near != none) {
                const int count = g.bands(near, centreAlong, stop);
                // Of a double arm on this side, the line nearest to where this arm comes from is
                // the stop, which leaves the middle of the crossing open. An arm to the right
                // takes stop[1], the right-hand line.
                const Band b = count == 2 ? stop[toStart ? 0 : 1] : stop[0];
                edge = toStart ? b.end : b.first;
            } else if (far != none) {
                const int count = g.bands(far, centreAlong, stop);
                // Nothing blocks this side, so the line goes round the outside of the corner to
                // the farther line. For double arms right and down, with centre 5, offset 2 and
                // width 1, the upper line starts at 3 and the lower one at 7.
                const Band b = count == 2 ? stop[toStart ? 1 : 0] : stop[0];
                edge = toStart ? b.end : b.first;
            } else {
                // With nothing across, both halves include the centre band, so a straight double
                // line has no gap in the middle.
                const Band b = band(centreAlong, g.light);
                edge = toStart ? b.end : b.first;
            }
            if (toStart) {
                fill(start, edge, self.first, self.end);
            } else {
                fill(edge, start + size, self.first, self.end);
            }
        }
    }
}

void drawLines(QPainter& p, const QRect& r, unsigned char arms, const Grid& g, const QColor& c) {
    const int cx = r.x() + r.width() / 2;
    const int cy = r.y() + r.height() / 2;
    // Unpacks left, right, up and down from the low bits upwards: 0x44 gives right 1 and down 1, a
    // light corner. drawAxis relies on this order, start side first.
    const int horizontal[2] = {arms & 3, (arms >> 2) & 3};
    const int vertical[2] = {(arms >> 4) & 3, (arms >> 6) & 3};
    drawAxis(g, r.x(), r.width(), cx, cy, horizontal, vertical,
             [&](int x0, int x1, int y0, int y1) {
                 if (x1 > x0) {
                     p.fillRect(QRect(x0, y0, x1 - x0, y1 - y0), c);
                 }
             });
    // The same routine with the axes exchanged: the centres and arm pairs swap places, and the
    // callback takes y before x.
    drawAxis(g, r.y(), r.height(), cy, cx, vertical, horizontal,
             [&](int y0, int y1, int x0, int x1) {
                 if (y1 > y0) {
                     p.fillRect(QRect(x0, y0, x1 - x0, y1 - y0), c);
                 }
             });
}

void drawDashes(QPainter& p, const QRect& r, bool horizontal, int count, int thickness,
                const QColor& c) {
    const int length = horizontal ? r.width() : r.height();
    // A quarter of each dash's share of the cell, but at least one pixel, so that dashes stay
    // apart in small cells.
    const int gap = std::max(1, length / (count * 4));
    for (int i = 0; i < count; ++i) {
        // Multiplying before dividing spreads the remainder over the dashes. Half the gap goes
        // before a dash and the rest after it, so the space across a cell border is a full gap
        // too. Length 16 with two dashes has gap 2 and gives [1, 7) and [9, 15).
        const int a = i * length / count + gap / 2;
        const int b = (i + 1) * length / count - (gap - gap / 2);
        // In a very short cell the gap can use up the whole share; such a dash is skipped, as its
        // width would be zero or negative.
        if (b <= a) {
            continue;
        }
        if (horizontal) {
            const Band y = band(r.y() + r.height() / 2, thickness);
            p.fillRect(QRect(r.x() + a, y.first, b - a, thickness), c);
        } else {
            const Band x = band(r.x() + r.width() / 2, thickness);
            p.fillRect(QRect(x.first, r.y() + a, thickness, b - a), c);
        }
    }
}

void drawArc(QPainter& p, const QRect& r, char32_t ch, int thickness, const QColor& c) {
    // The arm across and the arm up or down it turns to.
    const int dx = (ch == 0x256D || ch == 0x2570) ? 1 : -1;
    // 0x256D turns right and down, 0x256E left and down, 0x256F left and up, 0x2570 right and up.
    const int dy = (ch == 0x256D || ch == 0x256E) ? 1 : -1;
    const Band bx = band(r.x() + r.width() / 2, thickness);
    const Band by = band(r.y() + r.height() / 2, thickness);
    // The middle of the pixel band, not the cell's centre pixel: band [5, 6) gives 5.5, so a
    // stroke of width 1 covers just the pixels of a straight line in the next cell.
    const qreal cx = (bx.first + bx.end) / 2.0;
    const qreal cy = (by.first + by.end) / 2.0;
    const qreal radius = std::min(r.width(), r.height()) / 2.0;
    // QRect::right() and bottom() name the last pixel inside, so one is added to reach the cell's
    // edge.
    const qreal endX = dx > 0 ? r.right() + 1 : r.left();
    const qreal endY = dy > 0 ? r.bottom() + 1 : r.top();
    QPainterPath path(QPointF(endX, cy));
    // The quarter circle fills the shorter half of the cell, and straight pieces to the edges make
    // up the rest. In a 10 by 20 cell the radius is 5, and the piece down or up to endY is the
    // longer one.
    path.lineTo(cx + dx * radius, cy);
    const QRectF circle(cx + dx * radius - radius, cy + dy * radius - radius, 2 * radius,
                        2 * radius);
    // Qt counts angles counterclockwise from the right. The path enters at the top of the circle
    // (90) when it turns down, at the bottom (270) when it turns up, and leaves on the side facing
    // the cell's centre.
    const qreal from = dy > 0 ? 90 : 270;
    const qreal to = dx > 0 ? 180 : 0;
    qreal sweep = to - from;
    if (sweep > 180) {
        // Takes the short way round: for 0x256F, 0 - 270 = -270 becomes +90. Without this the arc
        // would run three quarters of the circle.
        sweep -= 360;
    } else if (sweep < -180) {
        sweep += 360;
    }
    path.arcTo(circle, from, sweep);
    path.lineTo(cx, endY);
    p.save();
    p.setClipRect(r);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c, thickness, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

void drawDiagonals(QPainter& p, const QRect& r, char32_t ch, int thickness, const QColor& c) {
    p.save();
    p.setClipRect(r);
    p.setRenderHint(QPainter::Antialiasing);
    // Square caps carry the stroke past the corners and the clip cuts it at the cell, so diagonals
    // meet those of neighbouring cells.
    p.setPen(QPen(c, thickness, Qt::SolidLine, Qt::SquareCap));
    // QRectF's right and bottom are the true edges, one more than QRect's, so the lines end in the
    // corners.
    const QRectF f(r);
    if (ch != 0x2572) {
        p.drawLine(f.topRight(), f.bottomLeft());
    }
    if (ch != 0x2571) {
        p.drawLine(f.topLeft(), f.bottomRight());
    }
    p.restore();
}

// Eighths and quadrants of U+2580..U+259F.
void drawBlock(QPainter& p, const QRect& r, char32_t ch, const QColor& c) {
    const int w = r.width();
    const int h = r.height();
    // Takes edges relative to the cell, not a width and a height.
    const auto part = [&](int x0, int y0, int x1, int y1) {
        p.fillRect(QRect(r.x() + x0, r.y() + y0, x1 - x0, y1 - y0), c);
    };
    // Upper and left parts round down, lower and right ones take the rest,
    // so that complementary halves meet without a gap or an overlap.
    if (ch == 0x2580) {
        part(0, 0, w, h / 2);
    } else if (ch >= 0x2581 && ch <= 0x2588) {
        // The top edge moves up by an eighth per code point: at height 16, 0x2581 starts at 14 and
        // 0x2588 at 0, the full block.
        part(0, h * int(0x2588 - ch) / 8, w, h);
    } else if (ch >= 0x2589 && ch <= 0x258F) {
        // Here the width shrinks as the code point grows, from seven eighths at 0x2589 to one
        // eighth at 0x258F.
        part(0, 0, w * int(0x2590 - ch) / 8, h);
    } else if (ch == 0x2590) {
        part(w / 2, 0, w, h);
    } else if (ch >= 0x2591 && ch <= 0x2593) {
        QColor shade = c;
        // One, two or three quarters of the colour's own alpha, so a translucent colour stays in
        // proportion.
        shade.setAlphaF(c.alphaF() * (ch - 0x2590) / 4.0);
        p.fillRect(r, shade);
    } else if (ch == 0x2594) {
        part(0, 0, w, std::max(1, h / 8));
    } else if (ch == 0x2595) {
        part(w * 7 / 8, 0, w, h);
    } else {
        // Quadrants: upper left, upper right, lower left, lower right.
        static constexpr unsigned char kQuadrants[10] = {0x4, 0x8, 0x1, 0xD, 0x9,
                                                         0x7, 0xB, 0x2, 0x6, 0xE};
        // Needs `ch` in 0x2596 to 0x259F; handles() ends at that last one.
        const unsigned char q = kQuadrants[ch - 0x2596];
        const int mx = w / 2;
        const int my = h / 2;
        if (q & 1) {
            part(0, 0, mx, my);
        }
        if (q & 2) {
            part(mx, 0, w, my);
        }
        if (q & 4) {
            part(0, my, mx, h);
        }
        if (q & 8) {
            part(mx, my, w, h);
        }
    }
}

// The DEC control pictures: the two letters of the control, small, one high
// on the left and one low on the right.
void drawControlPicture(QPainter& p, const QRect& r, char32_t ch, const QColor& c,
                        const QFont& font) {
    const char* letters = ch == 0x2409   ? "HT"
                          : ch == 0x240A ? "LF"
                          : ch == 0x240B ? "VT"
                          : ch == 0x240C ? "FF"
                          : ch == 0x240D ? "CR"
                                         : "NL";
    QFont small = font;
    // Two fifths of the cell height, 8 pixels for 20, and never below 4, as a pixel size must be
    // positive.
    small.setPixelSize(std::max(4, r.height() * 2 / 5));
    small.setBold(false);
    p.save();
    p.setClipRect(r);
    p.setFont(small);
    p.setPen(c);
    // Each box is three fifths wide, so the two overlap in the middle fifth, but one ends at half
    // height where the other begins.
    const QRect upper(r.x(), r.y(), r.width() * 3 / 5, r.height() / 2);
    const QRect lower(r.x() + r.width() * 2 / 5, r.y() + r.height() / 2, r.width() * 3 / 5,
                      r.height() - r.height() / 2);
    p.drawText(upper, Qt::AlignCenter, QString(QLatin1Char(letters[0])));
    p.drawText(lower, Qt::AlignCenter, QString(QLatin1Char(letters[1])));
    p.restore();
}

}  // namespace

// `ch` must be one that handles() accepts: the branches below test only range borders, and the
// table lookups rely on them.
void draw(QPainter& painter, const QRect& cell, char32_t ch, const QColor& colour, int lightWidth,
          const QFont& font) {
    Grid g;
    g.light = std::max(1, lightWidth);
    g.heavy = 2 * g.light;
    g.offset = std::max(2, int(std::lround(1.5 * g.light)));
    if (ch >= 0x23BA && ch <= 0x23BD) {
        // Scan lines 1, 3, 7 and 9 of the nine of a cell; 5 is the middle of U+2500.
        static constexpr int kScan[4] = {1, 3, 7, 9};
        const int scan = kScan[ch - 0x23BA];
        // Taking off the line's own width keeps the last scan line inside the cell: height 17 and
        // width 1 give rows 0, 4, 12 and 16.
        const int y = cell.y() + (cell.height() - g.light) * (scan - 1) / 8;
        painter.fillRect(QRect(cell.x(), y, cell.width(), g.light), colour);
        return;
    }
    // Must come after the scan lines, which also lie below 0x2500.
    if (ch < 0x2500) {
        drawControlPicture(painter, cell, ch, colour, font);
        return;
    }
    if (ch >= 0x2580) {
        drawBlock(painter, cell, ch, colour);
        return;
    }
    const unsigned char arms = kArms[ch - 0x2500];
    // 0xAA picks the high bit of each arm and 0x55 the low one, so only arms that are all heavy or
    // absent give the heavy width. Only the dashes use this value.
    const int thickness = (arms & 0xAA) && !(arms & 0x55) ? g.heavy : g.light;
    switch (ch) {
        case 0x2504:
        case 0x2505:
            drawDashes(painter, cell, true, 3, thickness, colour);
            return;
        case 0x2506:
        case 0x2507:
            drawDashes(painter, cell, false, 3, thickness, colour);
            return;
        case 0x2508:
        case 0x2509:
            drawDashes(painter, cell, true, 4, thickness, colour);
            return;
        case 0x250A:
        case 0x250B:
            drawDashes(painter, cell, false, 4, thickness, colour);
            return;
        case 0x254C:
        case 0x254D:
            drawDashes(painter, cell, true, 2, thickness, colour);
            return;
        case 0x254E:
        case 0x254F:
            drawDashes(painter, cell, false, 2, thickness, colour);
            return;
        case 0x256D:
        case 0x256E:
        case 0x256F:
        case 0x2570:
            drawArc(painter, cell, ch, g.light, colour);
            return;
        case 0x2571:
        case 0x2572:
        case 0x2573:
            drawDiagonals(painter, cell, ch, g.light, colour);
            return;
        default:
            break;
    }
    drawLines(painter, cell, arms, g, colour);
}

}  // namespace quillon::terminal_box_drawing
