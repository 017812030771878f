/*
 * Shows the newest passing lines as wrapped rows of fixed-pitch text and lays out only those on
 * screen. syncState() compares the stored generation and index revision with the data, drops
 * outdated caches, then has relayout() fill _placed and syncScrollBar() follow. Painting, hit
 * testing and the accessible rows read _placed. The position is a collection index, _topLine, with
 * a visual line inside it, _topSub, so it holds while rows are added or removed above. Row numbers
 * are valid only for the index they came from, so handlers bring the state up to date before using
 * them.
 */
#include "pages/response_pane/response_line_view.h"

#include "core/registry.h"
#include "core/repaint_pacer.h"
#include "provider/line_renderer.h"
#include "provider/response_data_notifier.h"
#include "provider/view_settings_notifier.h"
#include "widgets/theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillon {

namespace {

constexpr int kMarginX = 6;
constexpr int kMarginY = 4;
constexpr std::size_t kRowCache = 2000;    // laid-out rows kept
constexpr std::size_t kGlyphCache = 4000;  // laid-out visual lines kept
// Wrapped lines whose extra height is remembered for the scroll bar; at this size the whole record
// is dropped and gathered anew.
constexpr std::size_t kMaxExtras = 20000;
// Matches are highlighted in lines up to this size; longer ones are shown plain.
constexpr qsizetype kHighlightLimit = 1 << 20;

}  // namespace

ResponseLineView::ResponseLineView(Registry& registry, QWidget* parent)
    : TrafficView(parent),
      _registry(registry),
      _data(registry.read(responseDataProvider)),
      _viewSettings(registry.read(viewSettingProvider)) {
    setObjectName(QStringLiteral("responseLineView"));
    setAccessibleName(QStringLiteral("Received lines"));
    viewport()->setAutoFillBackground(false);

    connect(_data, &ResponseDataNotifier::linesAppended, this, &ResponseLineView::scheduleRefresh);
    connect(_data, &ResponseDataNotifier::linesReset, this, [this] {
        if (_viewSettings->settings() != _settings) {
            applySettings();  // the holder's reset also stands for a settings change
        }
        scheduleRefresh();
    });
    connect(_data, &ResponseDataNotifier::filterIndexProgressed, this,
            &ResponseLineView::scheduleRefresh);
    applySettings();
}

ResponseLineView::~ResponseLineView() = default;

// The caches go together, since all of them were made with the old settings: the rows' text, the
// wrap counts and the glyphs. Nothing is placed here; the reset handler schedules a refresh, and
// showing the view does one.
void ResponseLineView::applySettings() {
    _settings = _viewSettings->settings();
    _font = viewFont(FontRole::lines, _settings.fontSize);
    const QFontMetricsF metrics(_font);
    // Width and height are kept at 1 or more because columns(), linesPerPage() and positionAt()
    // divide by them.
    _charWidth = std::max(1.0, metrics.horizontalAdvance(QLatin1Char('M')));
    _lineHeight = std::max(1, int(std::ceil(metrics.lineSpacing())));
    _ascent = int(std::ceil(metrics.ascent()));
    _glyphTable.setFont(_font);
    _rows.clear();
    _extraLines.clear();
    _glyphs.clear();
    viewport()->update();
}

// Data arrives once per line; the pacer turns that into one refresh per interval.
void ResponseLineView::scheduleRefresh() {
    // A hidden view can skip the request because showEvent() refreshes in any case.
    if (isVisible()) {
        pacer()->request();
    }
}

bool ResponseLineView::isRefreshPending() const {
    return pacer()->isPending();
}

void ResponseLineView::showEvent(QShowEvent* event) {
    TrafficView::showEvent(event);
    refresh();
}

void ResponseLineView::refresh() {
    // Must be asked before syncState(), which makes the state current. With both stamps unchanged
    // the painted rows still stand for the same text and can be moved; otherwise the same line
    // number may mean other content, and everything is painted again.
    const bool same = isLayoutCurrent();
    const std::vector<PaintedRow> before = paintedRows();
    syncState();
    if (same) {
        repaintMoved(before, paintedRows());
    } else {
        viewport()->update();
    }
}

std::vector<PaintedRow> ResponseLineView::paintedRows() const {
    std::vector<PaintedRow> rows;
    rows.reserve(_placed.size());
    for (const Placed& p : _placed) {
        // The line and the start offset together name a visual line, so a wrapped line gives one
        // entry for each of its parts on screen.
        rows.push_back(PaintedRow{p.line, p.from, p.y, _lineHeight});
    }
    return rows;
}

void ResponseLineView::syncState() {
    // Comes first, since the revision and the count used below are read from the index it returns.
    const ResponseLineFilter& index = _data->syncPassingIndex(_settings.showCommands);
    const RespCollection& collection = _data->fullCollection();
    if (collection.generation() != _generation) {
        // Cleared: none of the old lines exist any more.
        _generation = collection.generation();
        _rows.clear();
        _extraLines.clear();
        _glyphs.clear();
        clearSelection();
        setFollow(true);
    }
    if (index.indexRevision() != _indexRevision) {
        _indexRevision = index.indexRevision();
        // Text and wrapping do not depend on the pattern, so the rows stay and only their matches
        // are marked for a new search.
        for (auto& entry : _rows) {
            entry.second.matched = false;
        }
        _glyphs.clear();
    }
    const int limit = _settings.responseLimit;
    // A limit of zero or less shows nothing. A limit of 500 with 320 known lines shows 320.
    _shownCount = limit <= 0 ? 0 : std::min<qsizetype>(limit, index.knownCount());
    relayout();
    syncScrollBar();
}

quint32 ResponseLineView::lineAtRow(qsizetype row) const {
    const ResponseLineFilter& index = _data->filter();
    const qsizetype k = _shownCount - 1 - row;
    Q_ASSERT(k >= 0 && k < index.knownCount());
    return k >= 0 && k < index.knownCount() ? index.knownFromEnd(k) : 0;
}

// Compares only the two stamps that syncState() stored. The settings and the number of shown lines
// are not looked at.
bool ResponseLineView::isLayoutCurrent() const {
    return _data->fullCollection().generation() == _generation &&
           _data->filter().indexRevision() == _indexRevision;
}

void ResponseLineView::ensureState() {
    if (!isLayoutCurrent()) {
        syncState();
    }
}

void ResponseLineView::relayoutCurrent() {
    if (!isLayoutCurrent()) {
        syncState();  // lays out as well
        return;
    }
    relayout();
    syncScrollBar();
}

qsizetype ResponseLineView::rowOfLine(quint32 line) const {
    qsizetype lo = 0;
    qsizetype hi = _shownCount;  // first row whose line > `line`
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (lineAtRow(mid) <= line) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo - 1;
}

// Whole cells between the margins: 1000 pixels with cells of 8 give 123. A view narrower than one
// cell still counts one column, so wrapping always advances.
int ResponseLineView::columns() const {
    const double width = viewport()->width() - 2 * kMarginX;
    return std::max(1, int(width / _charWidth));
}

int ResponseLineView::linesPerPage() const {
    return std::max(1, (viewport()->height() - 2 * kMarginY) / _lineHeight);
}

// Returns the cached row, wrapped for the present width. The reference holds only until the cache
// is emptied, which a call for another line can do once 2000 rows are kept, so finish with one row
// before asking for the next.
ResponseLineView::Row& ResponseLineView::rowFor(quint32 line) {
    auto it = _rows.find(line);
    if (it == _rows.end()) {
        if (_rows.size() >= kRowCache) {
            _rows.clear();
        }
        it = _rows.emplace(line, Row{}).first;
        it->second.text = ResponseRowText(_data->fullCollection(), line, _settings);
    }
    layoutRow(it->second);
    return it->second;
}

// Visual lines per hard line: the text wraps at the view's width, in whole
// characters of the fixed-pitch font, so no glyph is measured.
void ResponseLineView::layoutRow(Row& row) {
    const int cols = columns();
    // A cached row is wrapped again only when the column count differs, so after a resize just the
    // rows that are used pay for it.
    if (row.wrap.columns() != cols) {
        row.wrap.wrap(row.text.hardLineStarts(), row.text.length(), cols);
    }
}

// Counts the visual lines and records them for the scroll bar as a side effect. Only the surplus
// over one is stored, so a line of 5 visual lines is kept as 4, and a line that now fits on one is
// removed from the record. The cap keeps the result within an int.
int ResponseLineView::visualCount(quint32 line) {
    const qint64 count = rowFor(line).wrap.visualCount();
    if (count > 1) {
        if (_extraLines.size() >= kMaxExtras) {
            _extraLines.clear();
        }
        _extraLines[line] = int(std::min<qint64>(count - 1, 1 << 28));
    } else {
        _extraLines.erase(line);
    }
    return int(std::min<qint64>(count, 1 << 28));
}

// Places the visual lines on screen and prepares what painting them reads.
// Only syncState() and the handlers that moved the view call it, with the
// state current.
void ResponseLineView::relayout() {
    _placed.clear();
    const qsizetype n = _shownCount;
    // An empty view follows, so the first lines to arrive are shown from the end.
    if (n == 0) {
        setFollow(true);
        return;
    }
    const int page = linesPerPage();
    qsizetype top = 0;
    int sub = 0;
    if (!isFollowing()) {
        // The line at the top may be filtered out by now; the nearest older row then takes its
        // place, from its first visual line. If the line is still there, _topSub is limited
        // because it may wrap into fewer parts than before.
        top = rowOfLine(_topLine);
        if (top < 0) {
            top = 0;  // the line dropped out of what is shown
            sub = 0;
        } else {
            sub = lineAtRow(top) == _topLine ? std::min(_topSub, visualCount(_topLine) - 1) : 0;
        }
        // Reaching the end from here means being at the end.
        qint64 below = visualCount(lineAtRow(top)) - sub;
        qsizetype r = top;
        // Stops as soon as more than a page is found, so the cost depends on the page and not on
        // the number of rows.
        while (below <= page && r + 1 < n) {
            below += visualCount(lineAtRow(++r));
        }
        if (below <= page && r + 1 >= n) {
            setFollow(true);
        }
    }
    // Also entered when the test above has just turned following on. Walks up from the newest row
    // until a page is full and hides the surplus at the top: with a page of 10 and rows of 4
    // visual lines the totals are 4, 8 and 12, so the third row from the end is on top with its
    // first 2 visual lines cut off.
    if (isFollowing()) {
        qsizetype r = n - 1;
        qint64 total = visualCount(lineAtRow(r));
        while (total < page && r > 0) {
            total += visualCount(lineAtRow(--r));
        }
        top = r;
        sub = int(std::max<qint64>(0, total - page));
    }
    // Stored while following too, so that scrolling away starts from what is on screen.
    _topLine = lineAtRow(top);
    _topSub = sub;
    // A page either side is read from the disk ahead, for the next scroll.
    _data->fullCollection().prefetch(lineAtRow(std::max<qsizetype>(0, top - page)),
                                     lineAtRow(std::min<qsizetype>(n - 1, top + 2 * page)) + 1);

    const int bottom = viewport()->height();
    int y = kMarginY;
    for (qsizetype r = top; r < n && y < bottom; ++r) {
        const quint32 line = lineAtRow(r);
        // Called for the record it leaves in _extraLines; the loop below reads the count from the
        // wrap itself, without the cap.
        visualCount(line);
        const Row& row = rowFor(line);
        const qint64 count = row.wrap.visualCount();
        for (qint64 v = sub; v < count && y < bottom; ++v) {
            const auto [from, to] = row.wrap.span(v);
            _placed.push_back(Placed{line, from, to, y});
            y += _lineHeight;
        }
        // Only the top row can begin part-way through.
        sub = 0;
    }
    for (const Placed& p : _placed) {
        Row& row = rowFor(p.line);
        matchesOf(row);
        glyphsOf(row, p);
    }
}

// Gives the surplus visual lines by row, in ascending order, starting at the oldest shown line.
// Rows that have not been measured are absent and count as one visual line, so totals made from
// this are estimates that improve as the view moves.
std::vector<RowExtra> ResponseLineView::rowExtras() const {
    std::vector<RowExtra> extras;
    if (_shownCount == 0) {
        return extras;
    }
    for (auto it = _extraLines.lower_bound(lineAtRow(0)); it != _extraLines.end(); ++it) {
        const qsizetype r = rowOfLine(it->first);
        if (r >= 0 && lineAtRow(r) == it->first) {  // else filtered out since it was measured
            extras.push_back(RowExtra{r, it->second});
        }
    }
    return extras;
}

// Measures the bar in visual lines: 100 rows with a surplus of 7 and a page of 40 give a maximum
// of 67.
void ResponseLineView::syncScrollBar() {
    const qsizetype n = _shownCount;
    const std::vector<RowExtra> extras = rowExtras();
    qint64 total = n;
    for (const RowExtra& e : extras) {
        total += e.extra;
    }
    const int page = linesPerPage();
    const qsizetype topRow = n > 0 ? std::max<qsizetype>(0, rowOfLine(_topLine)) : 0;
    const qint64 position = scrollValueOf(topRow, _topSub, extras);
    qint64 maximum = std::max<qint64>(0, total - page);
    // scrollContentsBy() takes a value at the maximum for the end, so a view that does not follow
    // keeps its maximum at least one above its position.
    if (!isFollowing()) {
        maximum = std::max(maximum, position + 1);  // an estimate must not move the view
    }
    // The bar works in int. Half of that range leaves room for adding a step to the value without
    // overflow.
    const int cap = std::numeric_limits<int>::max() / 2;
    QScrollBar* bar = verticalScrollBar();
    // Changing the range or the value calls scrollContentsBy(); the flag makes it ignore these
    // calls, which would otherwise lay out and set the bar again from within.
    _settingScrollBar = true;
    bar->setRange(0, int(std::min<qint64>(maximum, cap)));
    bar->setPageStep(page);
    bar->setSingleStep(1);
    bar->setValue(int(std::min<qint64>(isFollowing() ? maximum : position, cap)));
    _settingScrollBar = false;
}

void ResponseLineView::scrollContentsBy(int, int) {
    if (_settingScrollBar) {
        return;
    }
    // A sync may set the bar anew, so the value is read only afterwards, together with the row
    // count it belongs to.
    ensureState();
    QScrollBar* bar = verticalScrollBar();
    const qint64 value = bar->value();
    const qsizetype n = _shownCount;
    if (value >= bar->maximum() || n == 0) {
        setFollow(true);
    } else {
        // From a position in visual lines back to a row and a line within it.
        const auto [row, sub] = rowAtScrollValue(value, rowExtras(), n);
        _topLine = lineAtRow(row);
        _topSub = int(sub);
        // Not final: relayout() turns following on again when a page from here reaches the end.
        setFollow(false);
    }
    relayout();
    syncScrollBar();
    viewport()->update();
}

void ResponseLineView::jumpToEnd() {
    setFollow(true);
    relayoutCurrent();
    viewport()->update();
}

void ResponseLineView::scrollByVisualLines(int delta) {
    // Goes through the bar, which limits the value to its range and then calls scrollContentsBy()
    // to do the move.
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + delta);
}

void ResponseLineView::resizeEvent(QResizeEvent* event) {
    TrafficView::resizeEvent(event);
    // The rows themselves stay, since their text is unchanged and layoutRow() wraps them anew when
    // the column count differs.
    _extraLines.clear();  // wrapping changes with the width
    _glyphs.clear();
    relayoutCurrent();
}

std::vector<quint32> ResponseLineView::visibleLines() const {
    std::vector<quint32> lines;
    for (const Placed& p : _placed) {
        // The visual lines of one line are neighbours in _placed, so comparing with the last entry
        // is enough to list each line once.
        if (lines.empty() || lines.back() != p.line) {
            lines.push_back(p.line);
        }
    }
    return lines;
}

QString ResponseLineView::visibleText() const {
    QStringList lines;
    const RespCollection& collection = _data->fullCollection();
    for (const Placed& p : _placed) {
        auto it = _rows.find(p.line);
        lines.append(it != _rows.end()
                         ? it->second.text.text(p.from, p.to)
                         : ResponseRowText(collection, p.line, _settings).text(p.from, p.to));
    }
    return lines.join(QLatin1Char('\n'));
}

int ResponseLineView::accessibleRowCount() const {
    // Reports no rows while the layout is outdated, because the placed line numbers may no longer
    // fit the data.
    return isLayoutCurrent() ? int(visibleLines().size()) : 0;
}

QString ResponseLineView::accessibleRowText(int row) const {
    const std::vector<quint32> lines = visibleLines();
    if (!isLayoutCurrent() || row < 0 || std::size_t(row) >= lines.size()) {
        return {};
    }
    const ResponseRowText text(_data->fullCollection(), lines[std::size_t(row)], _settings);
    return text.text(0, std::min(text.length(), qint64(kAccessibleRowTextLimit)));
}

QRect ResponseLineView::accessibleRowRect(int row) const {
    const std::vector<quint32> lines = visibleLines();
    if (row < 0 || std::size_t(row) >= lines.size()) {
        return {};
    }
    // A wrapped line gets the rectangle around all of its visual lines that are placed.
    QRect rect;
    for (const Placed& p : _placed) {
        if (p.line == lines[std::size_t(row)]) {
            rect |= QRect(0, p.y, viewport()->width(), _lineHeight);
        }
    }
    return rect;
}

// The expression runs on the line's bytes, while painting needs positions in the shown text, so
// each byte range is translated and added to `out`. Without an expression, or for a line above the
// limit, `out` ends up empty.
void ResponseLineView::findMatches(const ResponseRowText& text,
                                   std::vector<std::pair<qint64, qint64>>& out) const {
    out.clear();
    const ResponseLineFilter& filter = _data->filter();
    if (filter.hasExpression() && text.bytes().size() <= kHighlightLimit) {
        for (const auto& [start, end] : filter.matchedBytes(text.bytes())) {
            text.textRangesOfBytes(start, end, out);
        }
    }
}

const std::vector<std::pair<qint64, qint64>>& ResponseLineView::matchesOf(Row& row) {
    if (!row.matched) {
        // Set even when nothing is found, so a line without matches is not searched again until
        // syncState() sees a new index revision.
        row.matched = true;
        findMatches(row.text, row.matches);
    }
    return row.matches;
}

// The visual line's pieces laid out once and kept: a line that stays on
// screen is never shaped again, however often it is painted.
const ResponseLineView::Glyphs& ResponseLineView::glyphsOf(Row& row, const Placed& placed) {
    // The start offset names a visual line only for one wrapping width, which is why a resize
    // empties this cache. The end offset is not part of the key.
    const GlyphKey key{placed.line, placed.from};
    if (const auto it = _glyphs.find(key); it != _glyphs.end()) {
        return it->second;
    }
    if (_glyphs.size() >= kGlyphCache) {
        _glyphs.clear();
    }
    return _glyphs.emplace(key, layoutGlyphs(row.text, placed)).first->second;
}

ResponseLineView::Glyphs ResponseLineView::layoutGlyphs(const ResponseRowText& text,
                                                        const Placed& placed) {
    text.pieces(placed.from, placed.to, _pieces);
    Glyphs glyphs;
    glyphs.build(_pieces, _glyphTable, kMarginX, _charWidth);
    return glyphs;
}

// Reads only what relayout() prepared; a row or visual line missing from the
// caches is made for this paint alone.
void ResponseLineView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const Theme& theme = themeOf(this);
    const QRect area = event->rect();
    painter.fillRect(area, palette().color(QPalette::Base));
    if (_data->fullCollection().generation() != _generation) {
        return;  // cleared behind the view's back: its lines are gone until the next sync
    }
    painter.setFont(_font);

    const QColor selection = theme.lineSelection;
    const QColor match = theme.matchHighlight;
    const TextSelection& chosen = this->selection();

    // Cuts a range to the visual line and fills its cells. On a visual line from 80 to 160, a
    // match from 150 to 170 fills cells 70 to 79; the remainder falls to the next visual line.
    auto fillSpan = [&](const Placed& p, qint64 from, qint64 to, const QColor& colour) {
        from = std::max(from, p.from);
        to = std::min(to, p.to);
        if (from >= to) {
            return;
        }
        const double x = kMarginX + (from - p.from) * _charWidth;
        painter.fillRect(QRectF(x, p.y, (to - from) * _charWidth, _lineHeight), colour);
    };
    for (const Placed& p : _placed) {
        if (p.y + _lineHeight <= area.top() || p.y > area.bottom()) {
            continue;
        }
        const auto cached = _rows.find(p.line);
        Row spare;
        if (cached == _rows.end()) {
            spare.text = ResponseRowText(_data->fullCollection(), p.line, _settings);
        }
        const Row& row = cached != _rows.end() ? cached->second : spare;
        std::vector<std::pair<qint64, qint64>> found;
        if (!row.matched) {
            findMatches(row.text, found);
        }
        // The order of painting matters: matches first, the selection over them, and the glyphs
        // last so that the text stays readable.
        for (const auto& [from, to] : row.matched ? row.matches : found) {
            fillSpan(p, from, to, match);
        }
        if (chosen.touches(p.line)) {
            const qint64 length = row.text.length();
            const auto [from, to] = chosen.rangeOn(p.line, length);
            fillSpan(p, from, to, selection);
            // A selected break shows as one cell after the line's end.
            const qint64 reach = chosen.coversBreakAfter(p.line) ? length + 1 : chosen.end().offset;
            if (reach > p.to && from <= p.to && p.to < length) {
                painter.fillRect(
                    QRectF(kMarginX + (p.to - p.from) * _charWidth, p.y, _charWidth, _lineHeight),
                    selection);
            }
        }
        const auto laid = _glyphs.find(GlyphKey{p.line, p.from});
        if (laid != _glyphs.end()) {
            laid->second.paint(painter, p.y + _ascent, _font, theme);
        } else {
            layoutGlyphs(row.text, p).paint(painter, p.y + _ascent, _font, theme);
        }
    }
}

void ResponseLineView::changeEvent(QEvent* event) {
    TrafficView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        _glyphs.clear();  // a theme change
        viewport()->update();
    }
}

// ---- Selection ----

TextPosition ResponseLineView::positionAt(const QPoint& pos) const {
    if (_placed.empty()) {
        return selection().caret();
    }
    if (pos.y() < _placed.front().y) {
        return TextPosition{_placed.front().line, _placed.front().from};
    }
    const auto index = std::min<std::size_t>(
        std::size_t((pos.y() - _placed.front().y) / _lineHeight), _placed.size() - 1);
    const Placed& p = _placed[index];
    if (pos.y() >= p.y + _lineHeight) {
        return TextPosition{p.line, p.to};
    }
    // Rounds to the nearest cell edge: with cells of 8, 11 pixels into the text give column 1 and
    // 13 give column 2, so the right half of a character places the caret after it. The clamp
    // keeps the caret within this visual line.
    const qint64 column = qint64(std::lround((pos.x() - kMarginX) / _charWidth));
    return TextPosition{p.line, p.from + std::clamp<qint64>(column, 0, p.to - p.from)};
}

void ResponseLineView::dragScroll(int overshoot) {
    // Only the direction counts; each call moves by one visual line however far the pointer is
    // outside.
    scrollByVisualLines(overshoot < 0 ? -1 : 1);
}

QString ResponseLineView::selectedText() const {
    // Reads the rows as last synced; a clear since then leaves nothing to copy.
    if (!hasSelection() || _shownCount == 0 ||
        _data->fullCollection().generation() != _generation) {
        return {};
    }
    const TextPosition from = selection().begin();
    const TextPosition to = selection().end();
    qsizetype r =
        rowOfLine(quint32(std::clamp<qint64>(from.line, 0, std::numeric_limits<quint32>::max())));
    if (r < 0) {
        r = 0;
    } else if (lineAtRow(r) < from.line) {
        ++r;
    }
    QString out;
    bool first = true;
    const RespCollection& collection = _data->fullCollection();
    for (; r < _shownCount; ++r) {
        const quint32 line = lineAtRow(r);
        if (line > to.line) {
            break;
        }
        // Made afresh for each line, as most of a long selection may be off screen and absent from
        // the cache. Lines that are not shown are left out of the copy.
        const ResponseRowText text(collection, line, _settings);
        if (!first) {
            out += QLatin1Char('\n');
        }
        first = false;
        const auto [a, b] = selection().rangeOn(line, text.length());
        out += text.text(a, b);
    }
    return out;
}

void ResponseLineView::selectAll() {
    ensureState();
    if (_shownCount == 0) {
        return;
    }
    const quint32 last = lineAtRow(_shownCount - 1);
    editSelection().set(
        TextPosition{lineAtRow(0), 0},
        TextPosition{last, ResponseRowText(_data->fullCollection(), last, _settings).length()});
    selectionChanged(true);
}

void ResponseLineView::ensureCursorVisible() {
    if (_placed.empty()) {
        return;
    }
    const TextPosition caret = selection().caret();
    // A caret above the screen is reached in one jump, with its line put at the top.
    if (caret < TextPosition{_placed.front().line, _placed.front().from}) {
        _topLine = quint32(caret.line);
        _topSub = 0;
        setFollow(false);
        relayout();
        syncScrollBar();
        return;
    }
    // Scroll down a line at a time until the cursor's line is on screen.
    for (int guard = 0; guard < 10000 && !isFollowing(); ++guard) {
        // Fetched in every turn because each scroll step fills _placed again. The last visual line
        // may be cut off by the lower edge, hence the second test, which wants it fully on screen.
        const Placed& last = _placed.back();
        if (TextPosition{last.line, last.to} >= caret &&
            last.y + _lineHeight <= viewport()->height()) {
            break;
        }
        scrollByVisualLines(1);
    }
}

bool ResponseLineView::moveCaret(QKeyEvent* event) {
    ensureState();
    if (_shownCount == 0) {
        return true;
    }
    // Without an active selection, or with a caret older than every shown line, movement starts
    // from the first visual line on screen.
    if (!selection().isActive() || rowOfLine(quint32(selection().caret().line)) < 0) {
        const Placed& start = _placed.empty() ? Placed{lineAtRow(0), 0, 0, 0} : _placed.front();
        editSelection().start(TextPosition{start.line, start.from});
    }
    const TextPosition caret = selection().caret();
    // If the caret's line is no longer shown, the nearest older row stands in for it.
    qsizetype row = std::max<qsizetype>(0, rowOfLine(quint32(caret.line)));
    const bool control = event->modifiers() & Qt::ControlModifier;
    auto lengthOf = [&](qsizetype r) {
        return ResponseRowText(_data->fullCollection(), lineAtRow(r), _settings).length();
    };
    qint64 offset = caret.offset;
    switch (event->key()) {
        case Qt::Key_Left:
            if (offset > 0) {
                --offset;
            } else if (row > 0) {
                offset = lengthOf(--row);
            }
            break;
        case Qt::Key_Right:
            if (offset < lengthOf(row)) {
                ++offset;
            } else if (row + 1 < _shownCount) {
                ++row;
                offset = 0;
            }
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            const int step = (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)
                                 ? linesPerPage()
                                 : 1;
            const bool up = event->key() == Qt::Key_Up || event->key() == Qt::Key_PageUp;
            // Steps over whole rows, however many visual lines each takes, and stops at the first
            // and last row. The offset is then cut to the new line: from offset 50 to a line of 20
            // characters the caret lands at 20.
            row = std::clamp<qsizetype>(row + (up ? -step : step), 0, _shownCount - 1);
            offset = std::min(offset, lengthOf(row));
            break;
        }
        case Qt::Key_Home:
            if (control) {
                row = 0;
            }
            offset = 0;
            break;
        case Qt::Key_End:
            if (control) {
                row = _shownCount - 1;
            }
            offset = lengthOf(row);
            break;
        default:
            return true;
    }
    // The row is turned back into a collection index, as a row number would go stale with the next
    // change of the index.
    editSelection().extendTo(TextPosition{lineAtRow(row), offset});
    ensureCursorVisible();
    selectionChanged(true);
    return true;
}

}  // namespace quillon
