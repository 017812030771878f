/*
 * Sorts one row's cells into lists of drawing steps and replays those lists at a given top. build
 * empties the lists and walks the cells from left to right, sending each background, line, glyph
 * or shape to its own list; painting takes list after list, so fills lie under text and lines over
 * it. Vertical places are added only while painting, so a built layout can be drawn at another
 * height. Paint with the metrics and glyph cache used in build, since positions and glyph indexes
 * come from them.
 */
#include "pages/response_pane/terminal_row_layout.h"

#include "pages/response_pane/terminal_box_drawing.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

QColor toQColor(quint32 argb) {
    return QColor::fromRgba(argb);
}

// qFuzzyCompare is relative and next to useless near 0, where a row starts, so both sides are
// moved up by 1.
bool adjoins(qreal endOfPrevious, qreal x) {
    return qFuzzyCompare(endOfPrevious + 1, x + 1);
}

}  // namespace

// Searches all runs of the row, not just the last, so glyphs of one look share a run even when
// other text lies between them; each glyph carries its own position. The reference points into
// _runs and holds only until the next push_back.
TerminalRowLayout::Run& TerminalRowLayout::runFor(quint32 color, int variant, bool blink) {
    for (Run& run : _runs) {
        if (run.color == color && run.variant == variant && run.blink == blink) {
            return run;
        }
    }
    _runs.push_back(Run{color, variant, blink, {}, {}, {}});
    return _runs.back();
}

void TerminalRowLayout::addSingle(qreal x, qreal width, char32_t ch, quint32 color, int variant,
                                  bool blink, TerminalGlyphCache& glyphs, const Metrics& metrics) {
    const QString text = QString::fromUcs4(&ch, 1);
    const QFontMetricsF fm(glyphs.font(variant));
    const QRectF ink = fm.tightBoundingRect(text);
    // The ink can be wider than the advance, so the larger one must fit. With width 8 and advance
    // 10 the scale is 0.8; ink 25 high would then be 20 in a row of 16, so the scale drops to 16 /
    // 25 = 0.64.
    const qreal advance = std::max(fm.horizontalAdvance(text), ink.width());
    // Shrunk until it fits across its cells and within the row, never grown.
    qreal scale = 1;
    if (advance > width) {
        scale = width / advance;
    }
    if (ink.height() * scale > metrics.rowHeight) {
        scale = metrics.rowHeight / ink.height();
    }
    // Centres the scaled ink, not the advance: at width 8, ink starting at 1 and 10 wide with
    // scale 0.8 gives dx -0.8, which puts the ink's left edge exactly on the cell's.
    const qreal dx = (width - ink.width() * scale) / 2 - ink.left() * scale;
    _singles.push_back({x, width, text, color, variant, blink, scale, dx});
}

void TerminalRowLayout::build(const std::vector<TerminalGridCell>& cells,
                              TerminalGlyphCache& glyphs, const Metrics& metrics,
                              const TerminalPalette& palette) {
    _fills.clear();
    _runs.clear();
    _strokes.clear();
    _singles.clear();
    _shapes.clear();
    _hasBlink = false;
    _lineSize = cells.empty() ? TerminalLineSize::normal : cells.front().lineSize;
    const qreal cw = metrics.cellWidth;
    for (std::size_t col = 0; col < cells.size(); ++col) {
        const TerminalGridCell& cell = cells[col];
        // A cell of width 0 draws nothing but still counts as a column: after a cell of width 2 at
        // column 3 and one of width 0 at column 4, the next stands at column 5.
        if (cell.width == 0) {
            continue;
        }
        const int span = std::max<int>(1, cell.width);
        const qreal x = qreal(col) * cw;
        const qreal width = cw * span;
        const bool bold = cell.attrs & kAttrBold;
        const bool onGround = cell.bg.kind == TerminalColor::Kind::defaultColor;
        quint32 fg = palette.textColour(cell.fg, bold, onGround && !(cell.attrs & kAttrReverse));
        quint32 bg = palette.backgroundColour(cell.bg);
        // A background of 0 means no fill. Reversed, such a cell still needs a text colour, so it
        // takes the ground, and the former text colour becomes the fill.
        if (cell.attrs & kAttrReverse) {
            const quint32 newBg = palette.textColour(cell.fg, bold, false);
            fg = bg == 0 ? palette.ground() : bg;
            bg = newBg;
        }
        const bool blink = cell.attrs & kAttrBlink;
        if (bg != 0) {
            if (!_fills.empty() && _fills.back().color == bg &&
                adjoins(_fills.back().x + _fills.back().width, x)) {
                _fills.back().width += width;
            } else {
                _fills.push_back({x, width, bg});
            }
        }
        const bool hasText = cell.ch != 0 && cell.ch != U' ';
        // Lines come before the blank check below, so that underlined spaces get theirs. Underline
        // with the double flag gives kind 1, without it kind 0; the double flag alone gives no
        // line.
        for (int kind = 0; kind < 3; ++kind) {
            const bool on = kind == 2
                                ? (cell.attrs & kAttrStrike) != 0
                                : (cell.attrs & kAttrUnderline) != 0 &&
                                      ((cell.attrs & kAttrDoubleUnderline) != 0) == (kind == 1);
            if (!on) {
                continue;
            }
            // Only visible ink counts: a blinking blank with just a background leaves the flag
            // alone, as fills do not blink.
            _hasBlink = _hasBlink || blink;
            // A cell with underline and strike adds two strokes, so the latest stroke of this kind
            // need not be the last in the list.
            auto it = std::find_if(_strokes.rbegin(), _strokes.rend(),
                                   [&](const Stroke& s) { return s.kind == kind; });
            if (it != _strokes.rend() && it->color == fg && it->blink == blink &&
                adjoins(it->x + it->width, x)) {
                it->width += width;
            } else {
                _strokes.push_back({x, width, fg, kind, blink});
            }
        }
        if (!hasText) {
            continue;
        }
        _hasBlink = _hasBlink || blink;
        if (terminal_box_drawing::handles(cell.ch)) {
            _shapes.push_back({x, width, cell.ch, fg, blink});
            continue;
        }
        const int variant = TerminalGlyphCache::variantOf(bold, cell.attrs & kAttrItalic);
        const TerminalGlyphCache::Glyph glyph = glyphs.glyph(cell.ch, variant);
        // The glyph is centred over its cells: a span of 16 and an advance of 10 leave 3 on the
        // left. Ink is measured from the baseline with up negative, so at baseline 12 a top of -11
        // fits and one of -13 does not. The 0.01 absorbs rounding.
        const qreal left = (width - glyph.advance) / 2;
        const bool fits = glyph.index != 0 && left + glyph.ink.left() >= -0.01 &&
                          left + glyph.ink.right() <= width + 0.01 &&
                          metrics.baseline + glyph.ink.top() >= -0.01 &&
                          metrics.baseline + glyph.ink.bottom() <= metrics.rowHeight + 0.01;
        if (!fits) {
            addSingle(x, width, cell.ch, fg, variant, blink, glyphs, metrics);
            continue;
        }
        Run& run = runFor(fg, variant, blink);
        run.indexes.push_back(glyph.index);
        run.positions.emplace_back(x + left, 0);
    }
    for (Run& run : _runs) {
        run.glyphRun = QGlyphRun();
        run.glyphRun.setRawFont(glyphs.rawFont(run.variant));
        run.glyphRun.setGlyphIndexes(QList<quint32>(run.indexes.begin(), run.indexes.end()));
        run.glyphRun.setPositions(QList<QPointF>(run.positions.begin(), run.positions.end()));
    }
}

// Returns true only after a painter.save(), and endScale must then be called once to undo it. The
// clip is set before the transform, so it is in unscaled coordinates.
bool TerminalRowLayout::beginScale(QPainter& painter, qreal top, const Metrics& metrics) const {
    if (_lineSize == TerminalLineSize::normal) {
        return false;
    }
    painter.save();
    // Only this row: the half of a double-height line that is not its own
    // stays out of the rows around it.
    painter.setClipRect(QRectF(0, top, painter.device()->width() * 2.0, metrics.rowHeight),
                        Qt::IntersectClip);
    QTransform t;
    switch (_lineSize) {
        case TerminalLineSize::doubleWidth:
            t.scale(2, 1);
            break;
        case TerminalLineSize::doubleTop:
            t.translate(0, top);
            t.scale(2, 2);
            t.translate(0, -top);
            break;
        case TerminalLineSize::doubleBottom:
            // Maps y to top - rowHeight + 2 * (y - top). With top 32 and height 16 the middle at
            // 40 lands on 32 and the bottom at 48 stays, so the lower half fills the row.
            t.translate(0, top - metrics.rowHeight);
            t.scale(2, 2);
            t.translate(0, -top);
            break;
        case TerminalLineSize::normal:
            break;
    }
    painter.setTransform(t, true);
    return true;
}

void TerminalRowLayout::endScale(QPainter& painter) const {
    painter.restore();
}

void TerminalRowLayout::paintFills(QPainter& painter, qreal top, const Metrics& metrics) const {
    for (const Fill& fill : _fills) {
        painter.fillRect(QRectF(fill.x, top, fill.width, metrics.rowHeight), toQColor(fill.color));
    }
}

void TerminalRowLayout::paintText(QPainter& painter, qreal top, TerminalGlyphCache& glyphs,
                                  const Metrics& metrics, bool blinkOn) const {
    const qreal baseline = top + metrics.baseline;
    for (const Run& run : _runs) {
        if (run.blink && !blinkOn) {
            continue;
        }
        painter.setPen(toQColor(run.color));
        if ((run.variant & 2) && !glyphs.isTrueItalic(run.variant)) {
            // No italic face: slant the upright one about the baseline.
            painter.save();
            painter.setTransform(QTransform::fromTranslate(0, baseline) *
                                 QTransform().shear(-0.2, 0) *
                                 QTransform::fromTranslate(0, -baseline) * painter.transform());
            painter.drawGlyphRun(QPointF(0, baseline), run.glyphRun);
            painter.restore();
        } else {
            painter.drawGlyphRun(QPointF(0, baseline), run.glyphRun);
        }
    }
    for (const Single& single : _singles) {
        if (single.blink && !blinkOn) {
            continue;
        }
        painter.save();
        painter.setClipRect(QRectF(single.x, top, single.width, metrics.rowHeight),
                            Qt::IntersectClip);
        painter.setPen(toQColor(single.color));
        painter.setFont(glyphs.font(single.variant));
        painter.translate(single.x + single.dx, baseline);
        painter.scale(single.scale, single.scale);
        painter.drawText(QPointF(0, 0), single.text);
        painter.restore();
    }
    const int light = std::max(1, int(std::lround(metrics.lineWidth)));
    // Widths come from rounded edges, not from a rounded width: at 8.5 a cell the first covers 0
    // to 9 and the second 9 to 17.
    for (const Shape& shape : _shapes) {
        if (shape.blink && !blinkOn) {
            continue;
        }
        // Whole pixels, so that neighbouring cells meet without a seam.
        const QRect cell(int(std::lround(shape.x)), int(std::lround(top)),
                         int(std::lround(shape.x + shape.width)) - int(std::lround(shape.x)),
                         int(std::lround(top + metrics.rowHeight)) - int(std::lround(top)));
        terminal_box_drawing::draw(painter, cell, shape.ch, toQColor(shape.color), light,
                                   glyphs.font(0));
    }
    for (const Stroke& stroke : _strokes) {
        if (stroke.blink && !blinkOn) {
            continue;
        }
        const qreal y =
            stroke.kind == 2 ? baseline - metrics.strikeOffset : baseline + metrics.underlineOffset;
        painter.fillRect(QRectF(stroke.x, y, stroke.width, metrics.lineWidth),
                         toQColor(stroke.color));
        if (stroke.kind == 1) {
            painter.fillRect(
                QRectF(stroke.x, y + 2 * metrics.lineWidth, stroke.width, metrics.lineWidth),
                toQColor(stroke.color));
        }
    }
}

}  // namespace quillon
