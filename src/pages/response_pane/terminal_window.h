#pragma once

#include "pages/response_pane/terminal_glyph_cache.h"
#include "pages/response_pane/terminal_row_layout.h"
#include "pages/response_pane/traffic_view.h"
#include "provider/terminal_model.h"
#include "view_logic/terminal_palette.h"
#include "view_logic/terminal_repaint_plan.h"
#include "view_logic/terminal_scroll_position.h"

#include <QMetaObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

namespace quillon {

class Registry;

// The terminal view: paints the terminal model of terminalProvider in the
// view settings' font size and scrolls through its line store. Read-only:
// keys typed into it go nowhere. The model's notifications are gathered by
// the view's pacer; a refresh moves the pixels of lines still in
// view and paints only the rows that came into view or changed, each from a
// layout kept per line. Its columns and rows follow its size; the model
// follows them while the view is shown. Blinking text blinks only while a
// blinking cell is on screen; otherwise the view has no timer of its own.
// GUI thread.
class TerminalWindow : public TrafficView {
    Q_OBJECT
public:
    explicit TerminalWindow(Registry& registry, QWidget* parent = nullptr);
    ~TerminalWindow() override;

    // The grid the view offers the model: whole cells inside the viewport.
    int visibleRows() const { return _visibleRows; }
    int visibleColumns() const { return _visibleColumns; }
    QSizeF cellSize() const { return {_metrics.cellWidth, _metrics.rowHeight}; }
    // Where the cell of visible row `row` and column `col` is on the viewport.
    QRectF cellRect(int row, int col) const;

    void jumpToEnd() override;
    // Text of a visible row (0 = top), trailing blanks removed.
    QString visibleLineText(int row) const;

    // The rows on screen for assistive technology.
    int accessibleRowCount() const override { return _model ? _visibleRows : 0; }
    QString accessibleRowText(int row) const override { return visibleLineText(row); }
    QRect accessibleRowRect(int row) const override;

    // The colours painted with in the current theme.
    const TerminalPalette& terminalPalette();
    // Whether the blink timer runs (only while blinking text is in view).
    bool isBlinking() const;

    // Selection positions are line numbers (see TerminalScrollPosition) and
    // column boundaries 0..cols.
    QString selectedText() const override;
    void selectAll() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void otherKey(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    TextPosition positionAt(const QPoint& pos) const override;
    void dragScroll(int overshoot) override;
    void selectWordAt(const QPoint& pos) override;
    void refreshDue() override { flush(); }

private:
    void attachModel();
    void onModelChanged();
    void onViewSettingsChanged();
    void flush();
    void applyFont(double pointSize);
    void fitModel();
    void syncScrollBar();
    void invalidateAll();
    void applyRepaint(const TerminalRepaintPlan& plan);
    QRect rowsRect(int first, int last) const;
    bool hasChildOver(const QRect& rect) const;
    TerminalRowLayout& layoutFor(qint64 line);
    qint64 modelOldest() const;
    void onBlinkTick();

    QTimer* _blinkTimer = nullptr;
    bool _blinkOn = true;
    TerminalPalette _palette;
    quint64 _paletteKey = 0;  // card colour and theme the palette was made for

    Registry& _registry;
    std::shared_ptr<TerminalModel> _model;
    QMetaObject::Connection _modelConnection;

    double _pointSize = 0;
    TerminalGlyphCache _glyphs;
    TerminalRowLayout::Metrics _metrics;
    int _visibleRows = 0;
    int _visibleColumns = 0;

    TerminalScrollPosition _position;
    bool _syncingScrollBar = false;
    qint64 _paintedTop = 0;  // line at the top of the pixels on screen

    // Where the cursor's pixels are, so that a cursor that moved or whose line
    // scrolled is wiped, even when no change of the model touched its line.
    struct PaintedCursor {
        bool shown = false;
        qint64 line = 0;
        int col = 0;
        TerminalCursor::Shape shape = TerminalCursor::Shape::block;
        bool operator==(const PaintedCursor&) const = default;
    };
    PaintedCursor _paintedCursor;
    // Lines still showing a cursor painted before a newer one was drawn
    // elsewhere; wiped at the next refresh.
    std::vector<qint64> _cursorLeftovers;

    bool _dirtyAll = true;

    // Layouts of the lines in view, line number modulo their count, so that
    // a line keeps its layout while it moves through the view.
    std::vector<TerminalRowLayout> _rows;
    std::vector<TerminalGridCell> _cellBuffer;
    std::vector<char> _paintRows;  // reused by paintEvent
};

}  // namespace quillon
