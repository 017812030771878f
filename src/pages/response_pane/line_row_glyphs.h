#pragma once

#include "pages/response_pane/terminal_glyph_cache.h"
#include "provider/response_row_text.h"

#include <QFont>
#include <QGlyphRun>
#include <QString>

#include <vector>

class QPainter;

namespace quillon {

struct Theme;

// One visual line of the line view ready to paint: a glyph run per coloured
// piece, its glyphs looked up in the font's table rather than shaped, since
// the font is fixed-pitch and the text one cell per character. Characters the
// font lacks are drawn as text, so the system's fallback fonts show them.
// Built once per visual line, drawn as often as the view repaints. GUI thread.
class LineRowGlyphs {
public:
    // Lays out `pieces` from `x`, each character one cell of `cellWidth`.
    void build(const std::vector<ResponseRowText::Piece>& pieces, TerminalGlyphCache& glyphs,
               double x, double cellWidth);
    // Paints with the baseline at `baseline`, in the colours of `theme`.
    void paint(QPainter& painter, double baseline, const QFont& font, const Theme& theme) const;

private:
    struct Run {
        RowTextStyle style;
        QGlyphRun run;
    };
    struct Fallback {
        RowTextStyle style;
        double x;
        QString text;
    };

    std::vector<Run> _runs;
    std::vector<Fallback> _fallbacks;
};

}  // namespace quillon
