/*
 * Turns the styled pieces of one visual line into glyph runs and draws them. build() does the
 * lookup and the placing, and paint() adds only the baseline, the font and the colours. Runs keep
 * a style rather than a colour, so a built line can be painted in another theme. Characters
 * without a glyph go to a second list, drawn as text after the runs.
 */
#include "pages/response_pane/line_row_glyphs.h"

#include "provider/line_renderer.h"
#include "widgets/theme.h"

#include <QPainter>

namespace quillon {

namespace {

QColor inkOf(RowTextStyle style, const Theme& theme) {
    switch (style) {
        case RowTextStyle::grey:
            return theme.lineEndingMark;
        case RowTextStyle::command:
            return theme.commandText;
        case RowTextStyle::plain:
            break;
    }
    return theme.onSurface;
}

}  // namespace

void LineRowGlyphs::build(const std::vector<ResponseRowText::Piece>& pieces,
                          TerminalGlyphCache& glyphs, double x, double cellWidth) {
    _runs.clear();
    _fallbacks.clear();
    for (const ResponseRowText::Piece& piece : pieces) {
        // Fresh lists: the run shares them, so refilling one would copy it.
        QList<quint32> indexes;
        QList<QPointF> positions;
        indexes.reserve(piece.text.size());
        positions.reserve(piece.text.size());
        // Glyphs follow each other by their own advances, as shaped text
        // would place them; the piece itself starts on its cell.
        double at = x;
        for (const QChar c : piece.text) {
            const char16_t shown = controlPicture(c.unicode());
            const TerminalGlyphCache::Glyph glyph = glyphs.glyph(shown, 0);
            // Index 0 is the font's missing glyph. A missing space needs no drawing but still
            // takes its cell.
            if (glyph.index == 0) {
                if (shown != u' ') {
                    _fallbacks.push_back(Fallback{piece.style, at, QString(QChar(shown))});
                }
                at += cellWidth;
                continue;
            }
            indexes.push_back(glyph.index);
            positions.emplace_back(at, 0);
            at += glyph.advance;
        }
        // Counted in cells, not advances, so rounding cannot add up across pieces: from x 6, three
        // characters of width 8 put the next piece at 30.
        x += double(piece.text.size()) * cellWidth;
        if (indexes.isEmpty()) {
            continue;
        }
        QGlyphRun run;
        // Glyph indexes mean something only in the font they were looked up in, hence the same 0
        // as in glyph() above.
        run.setRawFont(glyphs.rawFont(0));
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        _runs.push_back(Run{piece.style, std::move(run)});
    }
}

void LineRowGlyphs::paint(QPainter& painter, double baseline, const QFont& font,
                          const Theme& theme) const {
    for (const Run& run : _runs) {
        painter.setPen(inkOf(run.style, theme));
        painter.drawGlyphRun(QPointF(0, baseline), run.run);
    }
    if (!_fallbacks.empty()) {
        painter.setFont(font);
        for (const Fallback& fallback : _fallbacks) {
            painter.setPen(inkOf(fallback.style, theme));
            painter.drawText(QPointF(fallback.x, baseline), fallback.text);
        }
    }
}

}  // namespace quillon
