#pragma once

#include "pages/response_pane/terminal_glyph_cache.h"
#include "provider/terminal_model.h"

#include <QGlyphRun>
#include <QString>
#include <QtGlobal>

#include <vector>

class QPainter;

namespace quillon {

// One terminal row ready to paint: background spans, one glyph run per colour
// and face, underline and strike lines, and the rare characters the font
// lacks (drawn as text, so the system's fallback fonts show them). Built once
// per change of the row and drawn as often as the view repaints. GUI thread.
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
               const Metrics& metrics);
    // Paints at `top` over a background already drawn; the row's own
    // background spans first, then `beforeText` (the selection), then text.
    template <class BeforeText>
    void paint(QPainter& painter, qreal top, TerminalGlyphCache& glyphs, const Metrics& metrics,
               BeforeText beforeText) const {
        paintFills(painter, top, metrics);
        beforeText();
        paintText(painter, top, glyphs, metrics);
    }

    qint64 line = -1;  // the line number the layout was built for; -1 when stale

private:
    struct Fill {
        qreal x, width;
        quint32 color;
    };
    struct Run {
        quint32 color;
        int variant;
        std::vector<quint32> indexes;
        std::vector<QPointF> positions;
        QGlyphRun glyphRun;
    };
    struct Stroke {
        qreal x, width;
        quint32 color;
        bool strike;
    };
    struct Fallback {
        qreal x;
        QString text;
        quint32 color;
        int variant;
    };

    void paintFills(QPainter& painter, qreal top, const Metrics& metrics) const;
    void paintText(QPainter& painter, qreal top, TerminalGlyphCache& glyphs,
                   const Metrics& metrics) const;
    Run& runFor(quint32 color, int variant);

    std::vector<Fill> _fills;
    std::vector<Run> _runs;
    std::vector<Stroke> _strokes;
    std::vector<Fallback> _fallbacks;
};

}  // namespace quillon
