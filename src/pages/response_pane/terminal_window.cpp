/*
 * Shows a terminal model's lines as a scrolled grid of cells and repaints only what changed where
 * it can. A model change just requests a refresh; flush takes the model's damage, drops the
 * layouts of damaged lines, syncs the scroll position and asks for a pixel scroll and row updates,
 * and paintEvent rebuilds the layouts it needs. Layouts, selection and cursor all go by line
 * numbers that stay the same as text scrolls off. _paintedTop is the top line the pixels on screen
 * belong to, so whatever moves the view must end in applyRepaint or invalidateAll.
 */
#include "pages/response_pane/terminal_window.h"

#include "core/registry.h"
#include "core/repaint_pacer.h"
#include "provider/view_settings_notifier.h"
#include "view_logic/terminal_selection.h"
#include "widgets/theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

constexpr double kLineHeight = 1.3;
// Keeps the first column and row off the card's edge.
constexpr int kInsetLeft = 4;
constexpr int kInsetTop = 2;
// Half a blink period, as terminals commonly blink.
constexpr int kBlinkMs = 530;

}  // namespace

TerminalWindow::TerminalWindow(Registry& registry, QWidget* parent)
    : TrafficView(parent), _registry(registry) {
    setObjectName(QStringLiteral("terminalWindow"));
    setAccessibleName(tr("Terminal"));
    // Always there, so the first line that scrolls off does not narrow the grid.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setAccessibleName(tr("Terminal scroll-back"));
    _blinkTimer = new QTimer(this);
    _blinkTimer->setInterval(kBlinkMs);
    connect(_blinkTimer, &QTimer::timeout, this, &TerminalWindow::onBlinkTick);

    registry.watch(terminalProvider, this, [this] { attachModel(); });
    registry.watch(viewSettingProvider, this, [this] { onViewSettingsChanged(); });
    // The font comes before the model, because fitModel divides the viewport by the metrics
    // applyFont sets.
    applyFont(registry.read(viewSettingProvider)->settings().fontSize);
    attachModel();
}

TerminalWindow::~TerminalWindow() = default;

void TerminalWindow::attachModel() {
    const auto& current = _registry.read(terminalProvider)->value();
    if (current == _model) {
        return;
    }
    disconnect(_modelConnection);
    _model = current;
    // Selection and scroll position hold line numbers of the old model, so both start anew.
    clearSelection();
    _position = {};
    setFollowing(true);
    if (_model) {
        _modelConnection =
            connect(_model.get(), &TerminalModel::changed, this, &TerminalWindow::onModelChanged);
    }
    fitModel();
    invalidateAll();
}

void TerminalWindow::onViewSettingsChanged() {
    const double size = _registry.read(viewSettingProvider)->settings().fontSize;
    if (size == _pointSize) {
        return;
    }
    applyFont(size);
    fitModel();
    invalidateAll();
}

// Layouts already built hold glyph indexes and positions of the old font, so a caller must
// invalidate them afterwards, as onViewSettingsChanged does.
void TerminalWindow::applyFont(double pointSize) {
    _pointSize = pointSize;
    const QFont font = viewFont(FontRole::terminal, pointSize);
    _glyphs.setFont(font);
    const QFontMetricsF fm(font, this);
    // A font of 10 points at 96 dpi is 13.33 pixels high, so a row is 17.33 rounded up to 18.
    // Whole row heights matter: applyRepaint scrolls by int(rowHeight), and a lost fraction would
    // shift the kept pixels against newly painted rows.
    const double pixelSize = font.pointSizeF() * logicalDpiY() / 72.0;
    _metrics.cellWidth = std::ceil(fm.horizontalAdvance(QLatin1Char('0')));
    _metrics.rowHeight = std::ceil(pixelSize * kLineHeight);
    // Centres the font's height in the row: with ascent 12, descent 4 and a row of 18 the baseline
    // is (18 - 16) / 2 + 12 = 13.
    _metrics.baseline =
        std::round((_metrics.rowHeight - (fm.ascent() + fm.descent())) / 2 + fm.ascent());
    _metrics.lineWidth = std::max(1.0, std::round(fm.lineWidth()));
    _metrics.underlineOffset = std::max(1.0, std::round(fm.underlinePos()));
    _metrics.strikeOffset = std::round(fm.strikeOutPos());
}

void TerminalWindow::fitModel() {
    // Only whole cells count: 650 x 402 less the insets is 646 x 400, which gives 80 columns and
    // 22 rows at 8 x 18. The minimum of 1 keeps _rows from being empty, as layoutFor divides by
    // its size.
    const QSize area = viewport()->size() - QSize(kInsetLeft, kInsetTop);
    _visibleColumns = std::max(1, int(area.width() / _metrics.cellWidth));
    _visibleRows = std::max(1, int(area.height() / _metrics.rowHeight));
    _rows.resize(std::size_t(_visibleRows));
    invalidateAll();
    // A hidden view has no say: its size may be a layout's guess.
    if (_model && isVisible()) {
        _model->resize(_visibleRows, _visibleColumns);
    }
    syncScrollBar();
}

void TerminalWindow::syncScrollBar() {
    if (!_model) {
        return;
    }
    _position.sync(_model->scrolledLineCount(), _model->scrollbackCount(), _model->rows(),
                   _visibleRows);
    QScrollBar* bar = verticalScrollBar();
    // setRange may clamp the old value and so call scrollContentsBy at once; the flag keeps that
    // passing value out of _position.
    _syncingScrollBar = true;
    bar->setRange(0, _position.maximum());
    bar->setPageStep(std::max(1, _visibleRows));
    bar->setSingleStep(1);
    bar->setValue(_position.value());
    _syncingScrollBar = false;
    setFollowing(_position.isFollowing());
}

void TerminalWindow::invalidateAll() {
    for (TerminalRowLayout& row : _rows) {
        row.line = -1;
    }
    _dirtyAll = true;
    // The whole viewport is drawn anew, so the next plan must not count the old top as pixels
    // worth moving.
    _paintedTop = _position.topLine();
    viewport()->update();
}

TerminalRowLayout& TerminalWindow::layoutFor(qint64 line) {
    return _rows[std::size_t(line % qint64(_rows.size()))];
}

QRect TerminalWindow::rowsRect(int first, int last) const {
    const int top = kInsetTop + int(first * _metrics.rowHeight);
    const int bottom = kInsetTop + int((last + 1) * _metrics.rowHeight);
    return QRect(0, top, viewport()->width(), bottom - top);
}

bool TerminalWindow::hasChildOver(const QRect& rect) const {
    for (const QObject* child : viewport()->children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget && widget->isVisible() && widget->geometry().intersects(rect)) {
            return true;
        }
    }
    return false;
}

void TerminalWindow::applyRepaint(const TerminalRepaintPlan& plan) {
    _paintedTop = _position.topLine();
    if (plan.all) {
        viewport()->update();
        return;
    }
    if (plan.scrollRows != 0 && hasChildOver(rowsRect(0, _visibleRows - 1))) {
        viewport()->update();  // moving pixels would move a child's picture too
        return;
    }
    if (plan.scrollRows != 0) {
        // Qt moves the pixels and asks for the rows it uncovered.
        viewport()->scroll(0, -plan.scrollRows * int(_metrics.rowHeight),
                           rowsRect(0, _visibleRows - 1));
    }
    for (const TerminalRowSpan& span : plan.rows) {
        viewport()->update(rowsRect(span.first, span.last));
    }
}

void TerminalWindow::onModelChanged() {
    if (!isVisible()) {
        _dirtyAll = true;  // caught up when shown
        return;
    }
    pacer()->request();
}

void TerminalWindow::flush() {
    if (!_model) {
        return;
    }
    TerminalDamage damage = _model->takeDamage();
    if (_dirtyAll) {
        damage.addAll();
    }
    const TerminalCursor cursor = _model->cursor();
    const PaintedCursor wanted{cursor.visible, _model->scrolledLineCount() + cursor.row, cursor.col,
                               cursor.shape};
    if (wanted != _paintedCursor) {
        for (const PaintedCursor& c : {wanted, _paintedCursor}) {
            if (c.shown) {
                damage.add(c.line, c.line);
            }
        }
    }
    for (const qint64 line : _cursorLeftovers) {
        damage.add(line, line);
    }
    _cursorLeftovers.clear();
    // A changed line's layout is stale wherever the line is.
    for (TerminalRowLayout& row : _rows) {
        if (row.line >= 0 && damage.contains(row.line)) {
            row.line = -1;
        }
    }
    // The order matters: the position must follow the model before topLine is read, while
    // _paintedTop still tells where the pixels on screen came from.
    syncScrollBar();
    applyRepaint(TerminalRepaintPlan::make(_paintedTop, _position.topLine(), _visibleRows, damage));
    _dirtyAll = false;
}

const TerminalPalette& TerminalWindow::terminalPalette() {
    const Theme& theme = themeOf(this);
    // The base colour and the dark flag share one number: the 32-bit colour moves up one bit and
    // leaves the lowest for the flag. Layouts hold finished colours, so a new key makes them all
    // stale.
    const quint64 key =
        (quint64(palette().color(QPalette::Base).rgba()) << 1) | (theme.dark ? 1 : 0);
    if (key != _paletteKey) {
        _paletteKey = key;
        _palette = TerminalPalette::make(palette().color(QPalette::Base).rgba(), theme.dark);
        for (TerminalRowLayout& row : _rows) {
            row.line = -1;
        }
    }
    return _palette;
}

bool TerminalWindow::isBlinking() const {
    return _blinkTimer->isActive();
}

void TerminalWindow::onBlinkTick() {
    _blinkOn = !_blinkOn;
    bool any = false;
    const qint64 top = _position.topLine();
    for (int v = 0; v < _visibleRows; ++v) {
        const TerminalRowLayout& row = layoutFor(top + v);
        if (row.line == top + v && row.hasBlink()) {
            any = true;
            viewport()->update(rowsRect(v, v));
        }
    }
    if (!any) {
        // Nothing blinks in view: no more wake-ups until something does.
        _blinkTimer->stop();
        // Back to the on phase, or text that starts to blink later would first be drawn hidden.
        _blinkOn = true;
    }
}

void TerminalWindow::paintEvent(QPaintEvent* event) {
    const Theme& theme = themeOf(this);
    const TerminalPalette& colours = terminalPalette();
    QPainter painter(viewport());
    const QColor background = QColor::fromRgba(colours.ground());
    for (const QRect& rect : event->region()) {
        painter.fillRect(rect, background);
    }
    if (!_model || _rows.empty()) {
        return;
    }
    const qint64 top = _position.topLine();
    const qint64 oldest = modelOldest();
    const int cols = _model->cols();
    const int lines = _model->lineCount();
    const TerminalCursor cursor = _model->cursor();
    const qint64 cursorLine = _model->scrolledLineCount() + cursor.row;
    const qreal rh = _metrics.rowHeight;
    const qreal cw = _metrics.cellWidth;
    // Only the rows the region touches: after a scroll that is the few new ones.
    _paintRows.assign(std::size_t(_visibleRows), 0);
    for (const QRect& rect : event->region()) {
        // At height 18 a rectangle from y 20 to 55 gives (20 - 2) / 18 = 1 and (55 - 2) / 18 = 2,
        // so rows 1 and 2.
        const int first = std::max(0, int((rect.top() - kInsetTop) / rh));
        const int last = std::min(_visibleRows - 1, int((rect.bottom() - kInsetTop) / rh));
        for (int v = first; v <= last; ++v) {
            _paintRows[std::size_t(v)] = 1;
        }
    }
    if (std::all_of(_paintRows.begin(), _paintRows.end(), [](char on) { return on != 0; })) {
        _paintedTop = top;  // nothing on screen is left from before
    }
    painter.translate(kInsetLeft, kInsetTop);
    for (int v = 0; v < _visibleRows; ++v) {
        if (!_paintRows[std::size_t(v)]) {
            continue;
        }
        const qint64 line = top + v;
        if (_paintedCursor.shown && _paintedCursor.line == line) {
            _paintedCursor.shown = false;  // its row is painted over
        }
        const qint64 index = line - oldest;
        if (index < 0 || index >= lines) {
            continue;
        }
        TerminalRowLayout& row = layoutFor(line);
        if (row.line != line) {
            _model->lineCells(int(index), _cellBuffer);
            row.build(_cellBuffer, _glyphs, _metrics, colours);
            row.line = line;
        }
        if (row.hasBlink() && !_blinkTimer->isActive()) {
            _blinkTimer->start();
        }
        const qreal y = v * rh;
        // The selection is painted between fills and text in the row's own scale, so on a
        // double-width line the same columns cover twice the width. The range ends before `to`: 3
        // to 7 covers four cells.
        row.paint(painter, y, _glyphs, _metrics, _blinkOn, [&] {
            const auto [from, to] = selection().rangeOn(line, cols);
            if (to > from) {
                painter.fillRect(QRectF(from * cw, y, (to - from) * cw, rh),
                                 theme.terminalSelection);
            }
        });
        if (cursor.visible && line == cursorLine) {
            // The old cursor is still on a row this paint has not reached. It is noted for flush,
            // since _paintedCursor is about to forget it; a row painted later in this same loop
            // merely gets drawn once more.
            if (_paintedCursor.shown && _paintedCursor.line != line) {
                _cursorLeftovers.push_back(_paintedCursor.line);
            }
            _paintedCursor = {true, line, cursor.col, cursor.shape};
            // On a line of double width the cursor's cell is twice as wide.
            const int scale = row.cellScale();
            // A column equal to cols is drawn on the last cell. The row's scale is already undone
            // here, so it is applied by hand: column 5 at 8 wide and scale 2 is x 80.
            const qreal x = std::min(cursor.col, cols - 1) * cw * scale;
            switch (cursor.shape) {
                case TerminalCursor::Shape::block:
                    painter.fillRect(QRectF(x, y, cw * scale, rh), theme.terminalCursor);
                    break;
                case TerminalCursor::Shape::underline:
                    painter.fillRect(QRectF(x, y + rh - 2, cw * scale, 2), theme.terminalCursor);
                    break;
                case TerminalCursor::Shape::bar:
                    painter.fillRect(QRectF(x, y, 2, rh), theme.terminalCursor);
                    break;
            }
        }
    }
}

void TerminalWindow::resizeEvent(QResizeEvent* event) {
    TrafficView::resizeEvent(event);
    fitModel();
}

void TerminalWindow::showEvent(QShowEvent* event) {
    TrafficView::showEvent(event);
    // The grid is fitted first because fitModel does not resize the model of a hidden view; flush
    // then takes in what changed meanwhile.
    fitModel();
    _dirtyAll = true;
    flush();
}

void TerminalWindow::hideEvent(QHideEvent* event) {
    TrafficView::hideEvent(event);
    // Hidden, nothing blinks; the next paint starts the timer again if need be.
    _blinkTimer->stop();
    _blinkOn = true;
}

void TerminalWindow::changeEvent(QEvent* event) {
    TrafficView::changeEvent(event);
    switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
        case QEvent::FontChange:
            invalidateAll();  // a theme's colours and face are in the layouts
            break;
        default:
            break;
    }
}

void TerminalWindow::scrollContentsBy(int, int) {
    if (_syncingScrollBar) {
        return;
    }
    _position.setValue(verticalScrollBar()->value());
    setFollowing(_position.isFollowing());
    // Lines still in view keep their pixels; changes of the model wait for
    // its own refresh.
    applyRepaint(TerminalRepaintPlan::make(_paintedTop, _position.topLine(), _visibleRows, {}));
}

// Going through the bar runs scrollContentsBy, which moves _position and settles following.
void TerminalWindow::jumpToEnd() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TerminalWindow::otherKey(QKeyEvent* event) {
    // Read-only: a typed key ends here and reaches neither the device nor
    // the widgets around the view.
    event->accept();
}

QRectF TerminalWindow::cellRect(int row, int col) const {
    return QRectF(kInsetLeft + col * _metrics.cellWidth, kInsetTop + row * _metrics.rowHeight,
                  _metrics.cellWidth, _metrics.rowHeight);
}

qint64 TerminalWindow::modelOldest() const {
    return _model ? _model->scrolledLineCount() - _model->scrollbackCount() : 0;
}

TextPosition TerminalWindow::positionAt(const QPoint& pos) const {
    const int v = std::clamp(int(std::floor((pos.y() - kInsetTop) / _metrics.rowHeight)), 0,
                             _visibleRows - 1);
    const int cols = _model ? _model->cols() : _visibleColumns;
    // Rounds to the nearest edge between cells, so the column may equal cols: at 8 a cell, x 17 is
    // 13 / 8 = 1.6 and gives 2, the edge after cell 1.
    const int col =
        std::clamp(int(std::lround((pos.x() - kInsetLeft) / _metrics.cellWidth)), 0, cols);
    return {_position.topLine() + v, col};
}

// Dragging past an edge carries the view one line a step.
void TerminalWindow::dragScroll(int overshoot) {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + (overshoot < 0 ? -1 : 1));
}

void TerminalWindow::selectWordAt(const QPoint& pos) {
    if (!_model) {
        return;
    }
    // The word under the pointer: the run of non-blank cells around it.
    const qint64 line = positionAt(pos).line;
    // Truncates where positionAt rounds, since the cell under the pointer is wanted: x 17 gives
    // cell 1 here.
    const int col =
        std::clamp(int((pos.x() - kInsetLeft) / _metrics.cellWidth), 0, _model->cols() - 1);
    _model->lineCells(int(line - modelOldest()), _cellBuffer);
    const auto blank = [&](int c) {
        const char32_t ch = _cellBuffer[std::size_t(c)].ch;
        return ch == 0 || ch == U' ';
    };
    // The size is tested first, as blank would read past the end of a shorter line.
    if (col >= int(_cellBuffer.size()) || blank(col)) {
        return;
    }
    int from = col;
    int to = col + 1;
    while (from > 0 && !blank(from - 1)) {
        --from;
    }
    while (to < int(_cellBuffer.size()) && !blank(to)) {
        ++to;
    }
    editSelection().set({line, from}, {line, to});
}

QString TerminalWindow::visibleLineText(int row) const {
    if (!_model || row < 0 || row >= _visibleRows) {
        return {};
    }
    return _model->lineText(int(_position.topLine() - modelOldest()) + row);
}

QRect TerminalWindow::accessibleRowRect(int row) const {
    if (row < 0 || row >= accessibleRowCount()) {
        return {};
    }
    return cellRect(row, 0).united(cellRect(row, std::max(0, _visibleColumns - 1))).toAlignedRect();
}

QString TerminalWindow::selectedText() const {
    return _model ? terminalSelectionText(*_model, selection()) : QString();
}

void TerminalWindow::selectAll() {
    if (!_model) {
        return;
    }
    const qint64 oldest = modelOldest();
    editSelection().set({oldest, 0}, {oldest + _model->lineCount() - 1, _model->cols()});
    selectionChanged(true);
}

}  // namespace quillon
