#include "pages/response_pane/terminal_row_layout.h"

#include <QColor>
#include <QPainter>
#include <QTransform>

#include <algorithm>

namespace quillon {

namespace {

// Where the device set no background the view's own shows through; reversed,
// that background becomes the text colour, opaque.
constexpr quint32 kReversedDefaultForeground = 0xFF1E1E1Eu;

QColor toQColor(quint32 argb) {
    return QColor::fromRgba(argb);
}

}  // namespace

TerminalRowLayout::Run& TerminalRowLayout::runFor(quint32 color, int variant) {
    for (Run& run : _runs) {
        if (run.color == color && run.variant == variant) {
            return run;
        }
    }
    _runs.push_back(Run{color, variant, {}, {}, {}});
    return _runs.back();
}

void TerminalRowLayout::build(const std::vector<TerminalGridCell>& cells,
                              TerminalGlyphCache& glyphs, const Metrics& metrics) {
    _fills.clear();
    _runs.clear();
    _strokes.clear();
    _fallbacks.clear();
    const qreal cw = metrics.cellWidth;
    for (std::size_t col = 0; col < cells.size(); ++col) {
        const TerminalGridCell& cell = cells[col];
        if (cell.width == 0) {
            continue;
        }
        const int span = std::max<int>(1, cell.width);
        const qreal x = qreal(col) * cw;
        const qreal width = cw * span;
        quint32 fg = TerminalModel::resolve(cell.fg, TerminalModel::kDefaultForeground);
        quint32 bg = TerminalModel::resolve(cell.bg, 0);
        if (cell.attrs & kAttrReverse) {
            const quint32 newFg = bg == 0 ? kReversedDefaultForeground : bg;
            bg = fg;
            fg = newFg;
        }
        if (bg != 0) {
            if (!_fills.empty() && _fills.back().color == bg &&
                qFuzzyCompare(_fills.back().x + _fills.back().width + 1, x + 1)) {
                _fills.back().width += width;
            } else {
                _fills.push_back({x, width, bg});
            }
        }
        for (const bool strike : {false, true}) {
            const bool on = (cell.attrs & (strike ? kAttrStrike : kAttrUnderline)) != 0;
            if (!on) {
                continue;
            }
            auto it = std::find_if(_strokes.rbegin(), _strokes.rend(),
                                   [&](const Stroke& s) { return s.strike == strike; });
            if (it != _strokes.rend() && it->color == fg &&
                qFuzzyCompare(it->x + it->width + 1, x + 1)) {
                it->width += width;
            } else {
                _strokes.push_back({x, width, fg, strike});
            }
        }
        if (cell.ch == 0 || cell.ch == U' ') {
            continue;
        }
        const int variant =
            TerminalGlyphCache::variantOf(cell.attrs & kAttrBold, cell.attrs & kAttrItalic);
        const TerminalGlyphCache::Glyph glyph = glyphs.glyph(cell.ch, variant);
        if (glyph.index == 0) {
            const char32_t code = cell.ch;
            _fallbacks.push_back({x, QString::fromUcs4(&code, 1), fg, variant});
            continue;
        }
        Run& run = runFor(fg, variant);
        run.indexes.push_back(glyph.index);
        // Centred in its cells: the font is not monospaced, the grid is.
        run.positions.emplace_back(x + (width - glyph.advance) / 2, 0);
    }
    for (Run& run : _runs) {
        run.glyphRun = QGlyphRun();
        run.glyphRun.setRawFont(glyphs.rawFont(run.variant));
        run.glyphRun.setGlyphIndexes(QList<quint32>(run.indexes.begin(), run.indexes.end()));
        run.glyphRun.setPositions(QList<QPointF>(run.positions.begin(), run.positions.end()));
    }
}

void TerminalRowLayout::paintFills(QPainter& painter, qreal top, const Metrics& metrics) const {
    for (const Fill& fill : _fills) {
        painter.fillRect(QRectF(fill.x, top, fill.width, metrics.rowHeight), toQColor(fill.color));
    }
}

void TerminalRowLayout::paintText(QPainter& painter, qreal top, TerminalGlyphCache& glyphs,
                                  const Metrics& metrics) const {
    const qreal baseline = top + metrics.baseline;
    for (const Run& run : _runs) {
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
    for (const Fallback& fallback : _fallbacks) {
        painter.setPen(toQColor(fallback.color));
        painter.setFont(glyphs.font(fallback.variant));
        painter.drawText(QPointF(fallback.x, baseline), fallback.text);
    }
    for (const Stroke& stroke : _strokes) {
        const qreal y =
            stroke.strike ? baseline - metrics.strikeOffset : baseline + metrics.underlineOffset;
        painter.fillRect(QRectF(stroke.x, y, stroke.width, metrics.lineWidth),
                         toQColor(stroke.color));
    }
}

}  // namespace quillon
