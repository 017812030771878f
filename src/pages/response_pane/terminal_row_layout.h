#pragma once

#include "pages/response_pane/terminal_glyph_cache.h"
#include "provider/terminal_model.h"
#include "view_logic/terminal_palette.h"

#include <QGlyphRun>
#include <QString>
#include <QtGlobal>

#include <vector>

class QPainter;

namespace quillon {

// One terminal row ready to paint: background spans, one glyph run per colour
// and face, underline and strike lines, the line and block characters drawn
// cell-exact, and the characters the font lacks or that would spill out of
// their cells (drawn one by one, shrunk into their cells). A line of double
// width or height is drawn scaled. Blinking text is kept apart, so that it
// can be left out in the off phase. Built once per change of the row and
// drawn as often as the view repaints. GUI thread.
class TerminalRowLayout {
public:
    struct Metrics {
        qreal cellWidth = 8;
        qreal rowHeight = 16;
        qreal baseline = 12;  // from the row's top
        qreal lineWidth = 1;
        qreal underlineOffset = 2;  // below the baseline
        qreal strikeOffset = 4;     // above the baseline
    };

    void build(const std::vector<TerminalGridCell>& cells, TerminalGlyphCache& glyphs,
               const Metrics& metrics, const TerminalPalette& palette);
    // Paints at `top` over a background already drawn; the row's own
    // background spans first, then `beforeText` (the selection), then text;
    // blinking text only while `blinkOn`.
    template <class BeforeText>
    void paint(QPainter& painter, qreal top, TerminalGlyphCache& glyphs, const Metrics& metrics,
               bool blinkOn, BeforeText beforeText) const {
        const bool scaled = beginScale(painter, top, metrics);
        paintFills(painter, top, metrics);
        beforeText();
        paintText(painter, top, glyphs, metrics, blinkOn);
        if (scaled) {
            endScale(painter);
        }
    }

    TerminalLineSize lineSize() const { return _lineSize; }
    // How many pixels across one cell of this row takes, in cell widths.
    int cellScale() const { return _lineSize == TerminalLineSize::normal ? 1 : 2; }
    bool hasBlink() const { return _hasBlink; }

    qint64 line = -1;  // the line number the layout was built for; -1 when stale

private:
    struct Fill {
        qreal x, width;
        quint32 color;
    };
    struct Run {
        quint32 color;
        int variant;
        bool blink;
        std::vector<quint32> indexes;
        std::vector<QPointF> positions;
        QGlyphRun glyphRun;
    };
    struct Stroke {
        qreal x, width;
        quint32 color;
        int kind;  // 0 underline, 1 double underline, 2 strike
        bool blink;
    };
    // A character drawn alone, scaled by `scale` about its cell and kept
    // inside it.
    struct Single {
        qreal x, width;
        QString text;
        quint32 color;
        int variant;
        bool blink;
        qreal scale, dx;
    };
    struct Shape {
        qreal x, width;
        char32_t ch;
        quint32 color;
        bool blink;
    };

    bool beginScale(QPainter& painter, qreal top, const Metrics& metrics) const;
    void endScale(QPainter& painter) const;
    void paintFills(QPainter& painter, qreal top, const Metrics& metrics) const;
    void paintText(QPainter& painter, qreal top, TerminalGlyphCache& glyphs, const Metrics& metrics,
                   bool blinkOn) const;
    Run& runFor(quint32 color, int variant, bool blink);
    void addSingle(qreal x, qreal width, char32_t ch, quint32 color, int variant, bool blink,
                   TerminalGlyphCache& glyphs, const Metrics& metrics);

    TerminalLineSize _lineSize = TerminalLineSize::normal;
    bool _hasBlink = false;
    std::vector<Fill> _fills;
    std::vector<Run> _runs;
    std::vector<Stroke> _strokes;
    std::vector<Single> _singles;
    std::vector<Shape> _shapes;
};

}  // namespace quillon
