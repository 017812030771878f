#pragma once

#include "model/view_settings.h"
#include "pages/response_pane/line_row_glyphs.h"
#include "pages/response_pane/terminal_glyph_cache.h"
#include "pages/response_pane/traffic_view.h"
#include "provider/response_row_text.h"
#include "view_logic/line_wrap.h"

#include <QFont>

#include <map>
#include <unordered_map>
#include <vector>

namespace quillon {

class Registry;
class ResponseDataNotifier;
class ViewSettingsNotifier;

// The line view of the traffic: the last `responseLimit` lines that pass the
// filter, one wrapped text entry each, painted only where visible. Rows are
// looked up through the filter's index, so nothing here walks the whole
// collection. Arriving data is gathered by the pacer; a following view then
// scrolls the pixels it has and paints only the new rows, and a visual line
// once drawn keeps its laid-out glyphs until the font, the width or the theme
// changes. The scroll position is kept as the line at the top, so a view
// scrolled away from the end keeps its lines on screen while lines arrive or
// drop out. Selection positions are (recorded index, character). Event loop
// thread.
class ResponseLineView : public TrafficView {
    Q_OBJECT
public:
    explicit ResponseLineView(Registry& registry, QWidget* parent = nullptr);
    ~ResponseLineView() override;

    void jumpToEnd() override;

    // Lines shown (at most responseLimit), whether the index behind them is
    // complete, and the recorded index of the line in row `row` (oldest first).
    qsizetype shownCount() const { return _shownCount; }
    quint32 lineAtRow(qsizetype row) const;
    // Recorded indices of the rows on screen, top to bottom.
    std::vector<quint32> visibleLines() const;

    QString selectedText() const override;
    void selectAll() override;

    // Data or filter progress waits for the pacer's next refresh.
    bool isRefreshPending() const;
    // The text on screen, one visual line per line.
    QString visibleText() const;
    int lineHeight() const { return _lineHeight; }

    // The lines on screen for assistive technology, one row per line.
    int accessibleRowCount() const override;
    QString accessibleRowText(int row) const override;
    QRect accessibleRowRect(int row) const override;
    double charWidth() const { return _charWidth; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool moveCaret(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    TextPosition positionAt(const QPoint& pos) const override;
    void dragScroll(int overshoot) override;
    void refreshDue() override { refresh(); }

private:
    struct Row {
        ResponseRowText text;
        LineWrap wrap;
        std::vector<std::pair<qint64, qint64>> matches;
        bool matched = false;
    };
    // One visual line on screen.
    struct Placed {
        quint32 line;
        qint64 from, to;  // text offsets
        int y;
    };
    using Glyphs = LineRowGlyphs;
    struct GlyphKey {
        quint32 line;
        qint64 from;
        bool operator==(const GlyphKey&) const = default;
    };
    struct GlyphKeyHash {
        std::size_t operator()(const GlyphKey& key) const {
            return std::hash<qint64>()(qint64(key.line) * 1'000'003 + key.from);
        }
    };

    void scheduleRefresh();
    void refresh();
    // What is on screen, for moving it rather than painting it again.
    std::vector<PaintedRow> paintedRows() const;
    const Glyphs& glyphsOf(Row& row, const Placed& placed);
    Glyphs layoutGlyphs(const ResponseRowText& text, const Placed& placed);
    void syncState();
    // Re-syncs when the collection was cleared or the index started over
    // since the last refresh: the rows read last time may be gone.
    void ensureState();
    // False when the collection or the index moved on since the last layout.
    bool isLayoutCurrent() const;
    void applySettings();
    Row& rowFor(quint32 line);
    void layoutRow(Row& row);
    int visualCount(quint32 line);
    qsizetype rowOfLine(quint32 line) const;  // last row whose line <= `line`, or -1
    // The measured rows taller than one visual line, by row, for the scroll bar.
    std::vector<RowExtra> rowExtras() const;
    void relayout();
    // relayout() and the scroll bar, or the whole sync when the state moved on.
    void relayoutCurrent();
    void syncScrollBar();
    int linesPerPage() const;
    int columns() const;
    void setFollow(bool follow) { setFollowing(follow); }
    void scrollByVisualLines(int delta);
    void ensureCursorVisible();
    const std::vector<std::pair<qint64, qint64>>& matchesOf(Row& row);
    void findMatches(const ResponseRowText& text,
                     std::vector<std::pair<qint64, qint64>>& out) const;

    Registry& _registry;
    ResponseDataNotifier* _data;
    ViewSettingsNotifier* _viewSettings;
    ViewSettings _settings;
    QFont _font;
    TerminalGlyphCache _glyphTable;               // the font's glyph for each character
    std::vector<ResponseRowText::Piece> _pieces;  // reused from row to row
    double _charWidth = 8;
    int _lineHeight = 16;
    int _ascent = 12;

    qsizetype _shownCount = 0;
    quint64 _indexRevision = 0;
    quint64 _generation = ~quint64(0);

    // Scroll state unless following: the top line and the visual line within it.
    quint32 _topLine = 0;
    int _topSub = 0;
    bool _settingScrollBar = false;

    std::unordered_map<quint32, Row> _rows;  // laid-out rows near the screen
    std::map<quint32, int> _extraLines;      // measured rows taller than one line
    std::vector<Placed> _placed;
    // Laid-out visual lines, kept while they may be painted again.
    std::unordered_map<GlyphKey, Glyphs, GlyphKeyHash> _glyphs;
};

}  // namespace quillon
