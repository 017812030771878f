#pragma once

#include "core/ui/visible_rows_accessible.h"
#include "model/view_settings.h"
#include "provider/response_row_text.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFont>
#include <QTimer>

#include <map>
#include <unordered_map>
#include <vector>

class QMenu;

namespace quillon {

class Registry;
class ResponseDataNotifier;
class ViewSettingsNotifier;

// The line view of the traffic: the last `responseLimit` lines that pass the
// filter, one wrapped text entry each, painted only where visible. Rows are
// looked up through the filter's index, so nothing here walks the whole
// collection. Arriving data schedules at most one refresh per frame. The
// scroll position is kept as the line at the top, so a view scrolled away
// from the end keeps its lines on screen while lines arrive or drop out; a
// view at the end follows the newest line. Selection is two positions (line,
// character), its text built only when copied. Event loop thread.
class ResponseLineView : public QAbstractScrollArea, public VisibleRowsSource {
    Q_OBJECT
public:
    explicit ResponseLineView(Registry& registry, QWidget* parent = nullptr);
    ~ResponseLineView() override;

    bool isAtEnd() const { return _follow; }
    void jumpToEnd();

    // Lines shown (at most responseLimit), whether the index behind them is
    // complete, and the recorded index of the line in row `row` (oldest first).
    qsizetype shownCount() const { return _shownCount; }
    quint32 lineAtRow(qsizetype row) const;
    // Recorded indices of the rows on screen, top to bottom.
    std::vector<quint32> visibleLines() const;

    bool hasSelection() const;
    QString selectedText();
    void selectAll();
    void copy();

    // Data or filter progress waits for the next frame's refresh.
    bool isRefreshPending() const { return _refreshTimer.isActive(); }
    // The text on screen, one visual line per line.
    QString visibleText() const;
    int lineHeight() const { return _lineHeight; }

    // The lines on screen for assistive technology, one row per line.
    int accessibleRowCount() const override;
    QString accessibleRowText(int row) const override;
    QRect accessibleRowRect(int row) const override;
    double charWidth() const { return _charWidth; }

signals:
    void atEndChanged(bool atEnd);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Position {
        quint32 line = 0;  // recorded index
        qint64 offset = 0;
        auto operator<=>(const Position&) const = default;
    };
    struct Row {
        ResponseRowText text;
        int columns = 0;
        std::vector<qint64> visualStarts;  // start offset of each visual line
        std::vector<std::pair<qint64, qint64>> matches;
        bool matched = false;
    };
    // One visual line on screen.
    struct Placed {
        quint32 line;
        qint64 from, to;  // text offsets
        int y;
    };

    void scheduleRefresh();
    void refresh();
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
    void relayout();
    void syncScrollBar();
    int linesPerPage() const;
    int columns() const;
    void setFollow(bool follow);
    void scrollByVisualLines(int delta);
    Position hit(const QPoint& pos) const;
    void ensureCursorVisible();
    void moveCursor(QKeyEvent* event);
    const std::vector<std::pair<qint64, qint64>>& matchesOf(Row& row);

    Registry& _registry;
    ResponseDataNotifier* _data;
    ViewSettingsNotifier* _viewSettings;
    ViewSettings _settings;
    QFont _font;
    double _charWidth = 8;
    int _lineHeight = 16;
    int _ascent = 12;

    QTimer _refreshTimer;
    QElapsedTimer _sinceRefresh;
    qsizetype _shownCount = 0;
    quint64 _indexRevision = 0;
    quint64 _generation = ~quint64(0);

    // Scroll state: following the end, or the top line and the visual line
    // within it.
    bool _follow = true;
    quint32 _topLine = 0;
    int _topSub = 0;
    bool _settingScrollBar = false;

    std::unordered_map<quint32, Row> _rows;  // laid-out rows near the screen
    std::map<quint32, int> _extraLines;      // measured rows taller than one line
    std::vector<Placed> _placed;

    bool _hasSelection = false;
    Position _anchor, _cursor;
    bool _selecting = false;
};

}  // namespace quillon
