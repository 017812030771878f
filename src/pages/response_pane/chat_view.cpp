#include "pages/response_pane/chat_view.h"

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
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace quillon {

namespace {

constexpr int kMargin = 12;  // between a bubble and the side it sits on
constexpr int kPadH = 12;
constexpr int kPadV = 8;
constexpr int kGap = 8;  // between two bubbles
constexpr qreal kRadius = 12;
constexpr double kMaxWidthShare = 0.8;  // of the row, for one bubble
// A bubble lays out at most this much of its line, so one line of many
// megabytes costs what a page of text costs; copying takes the whole line.
constexpr qsizetype kMaxChars = 16384;
// Scroll bar values stay well inside int.
constexpr qint64 kMaxBarRange = 1'000'000'000;
// Laid-out bubbles kept beyond the screen.
constexpr std::size_t kCacheLimit = 400;
constexpr qsizetype kCacheReach = 50;

// A caret put at the end of a bubble whatever its length.
constexpr qint64 kLineEnd = INT_MAX;

}  // namespace

ChatView::ChatView(Registry& registry, QWidget* parent) : TrafficView(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAccessibleName(tr("Chat view"));

    _data = registry.read(responseDataProvider);
    connect(_data, &ResponseDataNotifier::linesAppended, this, &ChatView::onDataChanged);
    // A reset also stands for a change of the view settings, read at the next flush.
    connect(_data, &ResponseDataNotifier::linesReset, this, &ChatView::onSettingsChanged);
    connect(_data, &ResponseDataNotifier::linesReset, this, &ChatView::onDataChanged);
    connect(_data, &ResponseDataNotifier::filterIndexProgressed, this, &ChatView::onDataChanged);
    _viewSettings = registry.read(viewSettingProvider);
}

ChatView::~ChatView() = default;

// ---- Data and settings, applied per frame ----

void ChatView::onDataChanged() {
    // A cleared collection invalidates every row at once, before anything
    // (a resize, a click) can read a line that is gone.
    if (!_rows.empty() && _data->fullCollection().generation() != _rowsGeneration) {
        _rows.clear();
        _heights.clear();
        _bubbles.clear();
        _pendingAnchor.reset();
        _pos = 0;
        clearSelection();
    }
    _dataDirty = true;
    pacer()->request();
}

void ChatView::onSettingsChanged() {
    _settingsDirty = true;
    pacer()->request();
}

void ChatView::flush() {
    // A hidden view only remembers that it is stale; showing it catches up.
    if (!isVisible()) {
        return;
    }
    const bool restyled = _settingsDirty;
    const quint64 revision = _rowsRevision;
    const quint64 generation = _rowsGeneration;
    const std::vector<PaintedRow> before = paintedRows();
    bool changed = false;
    if (_settingsDirty) {
        applySettings();
        changed = true;
    }
    if (_dataDirty) {
        _dataDirty = false;
        changed = syncRows() || changed;
    }
    if (changed) {
        layoutVisible();
        // Lines added to the same list move the painted bubbles, nothing more.
        if (restyled || revision != _rowsRevision || generation != _rowsGeneration) {
            viewport()->update();
        } else {
            repaintMoved(before, paintedRows());
        }
    }
}

std::vector<PaintedRow> ChatView::paintedRows() const {
    std::vector<PaintedRow> rows;
    const auto [first, last] = visibleRows();
    if (first < 0) {
        return rows;
    }
    for (qsizetype row = first; row <= last; ++row) {
        rows.push_back(PaintedRow{_rows[std::size_t(row)], 0, int(_heights.top(row) - _pos),
                                  _heights.height(row)});
    }
    return rows;
}

bool ChatView::syncRows() {
    // The sliced index: lines recorded before a filter change are matched
    // newest first over several turns of the loop, never all in one.
    const ResponseLineFilter& index = _data->syncPassingIndex(_showCommands);
    const quint64 revision = index.indexRevision();
    const quint64 generation = _data->fullCollection().generation();
    bool changed = false;
    if (revision != _rowsRevision || generation != _rowsGeneration ||
        _showCommands != _rowsShowCommands) {
        // A new index (filter, commands shown or not, cleared collection):
        // keep the line at the top of the screen at the top once it is listed.
        const bool sameLines = generation == _rowsGeneration;
        if (sameLines && !isFollowing() && !_rows.empty() && !_pendingAnchor) {
            const qsizetype top = _heights.rowAt(_pos);
            _pendingAnchor = std::pair(_rows[std::size_t(top)], _pos - _heights.top(top));
        }
        if (!sameLines) {
            _bubbles.clear();
            clearSelection();
            _pendingAnchor.reset();
            _pos = 0;
            setFollow(true);
        }
        _rows.clear();
        _heights.clear();
        _rowsRevision = revision;
        _rowsGeneration = generation;
        _rowsShowCommands = _showCommands;
        _layoutWidth = textWidth();
        if (_pendingAnchor) {
            _pos = 0;
        }
        changed = true;
    }

    // The index only grows until it is rebuilt, and what it lists is always
    // every passing line of a range ending at the newest line: the rows are
    // a run inside it, so what is new lies below the last row or above the first.
    const qsizetype have = qsizetype(_rows.size());
    const qsizetype known = index.knownCount();
    if (known > have) {
        qsizetype below = have == 0 ? known : 0;
        while (below < known - have && index.knownFromEnd(below) > _rows.back()) {
            ++below;
        }
        for (qsizetype k = below - 1; k >= 0; --k) {
            const quint32 line = index.knownFromEnd(k);
            _rows.push_back(line);
            _heights.append(estimateHeight(line));
        }
        qint64 above = 0;
        for (qsizetype k = have + below; k < known; ++k) {
            const quint32 line = index.knownFromEnd(k);
            const int height = estimateHeight(line);
            _rows.push_front(line);
            _heights.prepend(height);
            above += height;
        }
        if (!isFollowing()) {
            _pos += above;  // the rows on screen stay where they are
        }
        changed = true;
    }
    if (_pendingAnchor) {
        placePendingAnchor(index.isIndexComplete());
    }
    return changed;
}

void ChatView::placePendingAnchor(bool indexComplete) {
    const auto [line, offset] = *_pendingAnchor;
    if (!indexComplete && (_rows.empty() || _rows.front() > line)) {
        return;  // not listed yet: the scan has not reached it
    }
    _pendingAnchor.reset();
    const auto it = std::lower_bound(_rows.begin(), _rows.end(), line);
    if (it == _rows.end()) {
        setFollow(true);
        return;
    }
    const qsizetype row = it - _rows.begin();
    _pos = _heights.top(row) + (*it == line ? offset : 0);
}

void ChatView::applySettings() {
    _settingsDirty = false;
    const ViewSettings& s = _viewSettings->settings();
    const QFont textFont = viewFont(FontRole::chat, s.fontSize);
    const bool relayout =
        textFont != _textFont || s.rxAsHex != _hex || s.showLineEndings != _lineEndings;
    _textFont = textFont;
    _hex = s.rxAsHex;
    _lineEndings = s.showLineEndings;
    if (s.showCommands != _showCommands) {
        _showCommands = s.showCommands;
        _dataDirty = true;
    }
    if (relayout) {
        const QFontMetricsF metrics(_textFont);
        _charWidth = std::max(1.0, metrics.averageCharWidth());
        _lineHeight = std::max(1, int(std::ceil(metrics.lineSpacing())));
        reestimateAll();
    }
}

void ChatView::reestimateAll() {
    _bubbles.clear();
    _layoutWidth = textWidth();
    if (_rows.empty()) {
        return;
    }
    const qsizetype top = _heights.rowAt(_pos);
    const double within =
        _heights.height(top) > 0 ? double(_pos - _heights.top(top)) / _heights.height(top) : 0;
    _heights.reestimate([this](qsizetype row) { return estimateHeight(_rows[std::size_t(row)]); });
    if (!isFollowing()) {
        _pos = _heights.top(top) + qint64(within * _heights.height(top));
    }
}

// ---- Heights and layout ----

int ChatView::textWidth() const {
    const int available = viewport()->width() - 2 * kMargin;
    const int bubble = std::max(60, int(available * kMaxWidthShare));
    return std::max(20, bubble - 2 * kPadH);
}

int ChatView::estimateHeight(quint32 line) const {
    const qsizetype bytes = _data->fullCollection().bytesAt(line).size();
    const qint64 chars =
        std::min<qint64>(_hex ? std::max<qint64>(3 * bytes - 1, 0) : bytes, kMaxChars);
    const qint64 perLine = std::max<qint64>(1, qint64(_layoutWidth / _charWidth));
    const qint64 lines = std::max<qint64>(1, (chars + perLine - 1) / perLine);
    return int(lines * _lineHeight) + 2 * kPadV + kGap;
}

const ChatView::Bubble& ChatView::bubble(qsizetype row) const {
    const quint32 line = _rows[std::size_t(row)];
    if (const auto it = _bubbles.find(line); it != _bubbles.end()) {
        return *it->second;
    }
    const RespCollection& lines = _data->fullCollection();
    const QByteArrayView bytes = lines.bytesAt(line);
    const qsizetype take = _hex ? kMaxChars / 3 + 1 : kMaxChars;
    auto b = std::make_unique<Bubble>();
    b->truncated = bytes.size() > take;
    QString text = shownLineText(bytes.first(std::min(bytes.size(), take)), _hex, _lineEndings);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    b->shownChars = int(text.size());
    if (b->truncated) {
        text += QStringLiteral(u" \u2026");
    }

    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    b->layout.setText(text);
    b->layout.setFont(_textFont);
    b->layout.setTextOption(option);
    b->layout.setCacheEnabled(true);
    b->layout.beginLayout();
    qreal y = 0;
    qreal width = 0;
    for (QTextLine tl = b->layout.createLine(); tl.isValid(); tl = b->layout.createLine()) {
        tl.setLineWidth(_layoutWidth);
        tl.setPosition(QPointF(0, y));
        y += tl.height();
        width = std::max(width, tl.naturalTextWidth());
    }
    b->layout.endLayout();
    b->textSize = QSizeF(std::ceil(width), std::max<qreal>(std::ceil(y), _lineHeight));
    return *_bubbles.emplace(line, std::move(b)).first->second;
}

void ChatView::measure(qsizetype row) {
    if (_heights.isMeasured(row)) {
        return;
    }
    const Bubble& b = bubble(row);
    _heights.setMeasured(row, int(b.textSize.height()) + 2 * kPadV + kGap);
}

qint64 ChatView::maxPos() const {
    return std::max<qint64>(0, _heights.total() - viewport()->height());
}

void ChatView::layoutVisible() {
    const qsizetype count = _heights.size();
    const int height = viewport()->height();
    const auto measureFromBottom = [&] {
        qint64 filled = 0;
        for (qsizetype row = count - 1; row >= 0 && filled < height; --row) {
            measure(row);
            filled += _heights.height(row);
        }
        _pos = maxPos();
    };
    if (count == 0) {
        _pos = 0;
    } else if (isFollowing()) {
        measureFromBottom();
    } else {
        // Measuring may change the heights of the rows on screen; the top row
        // and the offset into it are what stays put.
        _pos = std::clamp<qint64>(_pos, 0, std::max<qint64>(0, _heights.total() - 1));
        const qsizetype top = _heights.rowAt(_pos);
        qint64 within = _pos - _heights.top(top);
        qint64 filled = -within;
        for (qsizetype row = top; row < count && filled < height; ++row) {
            measure(row);
            filled += _heights.height(row);
        }
        within = std::min<qint64>(within, std::max(0, _heights.height(top) - 1));
        _pos = _heights.top(top) + within;
        if (_pos >= maxPos()) {
            measureFromBottom();
        }
    }

    if (count > 0) {
        // A screen either side is read from the disk ahead, for the next scroll.
        const auto [first, last] = visibleRows();
        const qsizetype span = last - first + 1;
        _data->fullCollection().prefetch(
            _rows[std::size_t(std::max<qsizetype>(0, first - span))],
            qsizetype(_rows[std::size_t(std::min(count - 1, last + span))]) + 1);
    }
    if (_bubbles.size() > kCacheLimit && count > 0) {
        const auto [first, last] = visibleRows();
        const quint32 lo = _rows[std::size_t(std::max<qsizetype>(0, first - kCacheReach))];
        const quint32 hi = _rows[std::size_t(std::min(count - 1, last + kCacheReach))];
        std::erase_if(_bubbles,
                      [&](const auto& entry) { return entry.first < lo || entry.first > hi; });
    }
    // While the line it was scrolled to is still being looked for, the view
    // waits where it is rather than following.
    setFollow(!_pendingAnchor && _pos >= maxPos());
    updateScrollBar();
}

void ChatView::updateScrollBar() {
    const qint64 range = maxPos();
    _scale = range > kMaxBarRange ? range / kMaxBarRange + 1 : 1;
    QScrollBar* bar = verticalScrollBar();
    _settingScrollBar = true;
    bar->setRange(0, int(range / _scale));
    bar->setPageStep(std::max(1, int(viewport()->height() / _scale)));
    bar->setSingleStep(std::max(1, int(3 * _lineHeight / _scale)));
    bar->setValue(isFollowing() ? bar->maximum() : int(_pos / _scale));
    _settingScrollBar = false;
}

void ChatView::jumpToEnd() {
    _pendingAnchor.reset();
    setFollow(true);
    layoutVisible();
    viewport()->update();
}

void ChatView::scrollBy(qint64 pixels) {
    _pos = std::clamp<qint64>(_pos + pixels, 0, maxPos());
    setFollow(_pos >= maxPos());
    layoutVisible();
    viewport()->update();
}

std::pair<qsizetype, qsizetype> ChatView::visibleRows() const {
    if (_rows.empty()) {
        return {-1, -1};
    }
    return {_heights.rowAt(_pos), _heights.rowAt(_pos + std::max(1, viewport()->height()) - 1)};
}

QRectF ChatView::bubbleGeometry(qsizetype row, const Bubble& b, qint64 rowTop) const {
    const qreal width = b.textSize.width() + 2 * kPadH;
    const qreal height = b.textSize.height() + 2 * kPadV;
    const qreal y = qreal(rowTop - _pos) + kGap / 2.0;
    const bool mine = _data->fullCollection().isCommandAt(_rows[std::size_t(row)]);
    const qreal x = mine ? viewport()->width() - kMargin - width : kMargin;
    return QRectF(x, y, width, height);
}

QRect ChatView::bubbleRect(qsizetype row) const {
    const auto [first, last] = visibleRows();
    if (row < first || row > last) {
        return {};
    }
    return bubbleGeometry(row, bubble(row), _heights.top(row)).toAlignedRect();
}

QString ChatView::rowText(qsizetype row) const {
    return bubble(row).layout.text();
}

int ChatView::accessibleRowCount() const {
    const auto [first, last] = visibleRows();
    return first < 0 ? 0 : int(last - first + 1);
}

QString ChatView::accessibleRowText(int row) const {
    if (row < 0 || row >= accessibleRowCount()) {
        return {};
    }
    return rowText(visibleRows().first + row).left(kAccessibleRowTextLimit);
}

QRect ChatView::accessibleRowRect(int row) const {
    if (row < 0 || row >= accessibleRowCount()) {
        return {};
    }
    return bubbleRect(visibleRows().first + row);
}

// ---- Events ----

// Paints the rows as flush() and the handlers left them; changes nothing.
void ChatView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, palette().color(QPalette::Base));
    const auto [first, last] = visibleRows();
    if (first < 0 || _data->fullCollection().generation() != _rowsGeneration) {
        return;  // nothing, or lines cleared behind the view's back until the next sync
    }
    const Theme& theme = themeOf(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TextSelection& chosen = selection();
    qint64 top = _heights.top(first);
    for (qsizetype row = first; row <= last; ++row) {
        const qint64 rowTop = top;
        top += _heights.height(row);
        if (rowTop - _pos > area.bottom() || top - _pos <= area.top()) {
            continue;
        }
        const Bubble& b = bubble(row);
        const QRectF rect = bubbleGeometry(row, b, rowTop);
        const quint32 line = _rows[std::size_t(row)];
        const bool mine = _data->fullCollection().isCommandAt(line);
        const QColor fill = mine ? theme.sentBubble : theme.receivedBubble;
        const QColor ink = mine ? theme.onSentBubble : theme.onReceivedBubble;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect, kRadius, kRadius);

        QList<QTextLayout::FormatRange> ranges;
        const auto [from, to] = chosen.rangeOn(line, b.layout.text().size());
        if (to > from) {
            // The bubble's colours swapped: sent ones take the received colours.
            QTextLayout::FormatRange range;
            range.start = int(from);
            range.length = int(to - from);
            range.format.setBackground(mine ? theme.receivedBubble : theme.onReceivedBubble);
            range.format.setForeground(mine ? theme.onReceivedBubble : theme.receivedBubble);
            ranges.append(range);
        }
        painter.setPen(ink);
        b.layout.draw(&painter, rect.topLeft() + QPointF(kPadH, kPadV), ranges);
    }
}

void ChatView::resizeEvent(QResizeEvent* event) {
    TrafficView::resizeEvent(event);
    if (textWidth() != _layoutWidth) {
        reestimateAll();
    }
    layoutVisible();
}

void ChatView::showEvent(QShowEvent* event) {
    TrafficView::showEvent(event);
    flush();  // what changed while hidden, before the first paint
}

void ChatView::changeEvent(QEvent* event) {
    TrafficView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange) {
        _bubbles.clear();  // laid out in the old font and colours
        _settingsDirty = true;
        flush();
    }
}

void ChatView::scrollContentsBy(int, int dy) {
    if (_settingScrollBar) {
        return;
    }
    // The user moved the scroll bar (drag, wheel, keys).
    _pendingAnchor.reset();
    QScrollBar* bar = verticalScrollBar();
    const qint64 delta = -qint64(dy) * _scale;
    const int height = viewport()->height();
    if (bar->value() >= bar->maximum()) {
        setFollow(true);
    } else if (!_rows.empty() && std::abs(delta) <= height) {
        // A step or a page: the rows it brings into view are measured first,
        // so the rows already on screen move by exactly the step, whatever
        // their neighbours' estimates were.
        const qsizetype anchor = _heights.rowAt(_pos);
        const qint64 within = _pos - _heights.top(anchor);
        for (int pass = 0; pass < 2; ++pass) {
            const qint64 target = _heights.top(anchor) + within + delta;
            const qsizetype last = _heights.rowAt(target + height);
            for (qsizetype row = _heights.rowAt(target); row <= last; ++row) {
                measure(row);
            }
        }
        _pos = std::max<qint64>(0, _heights.top(anchor) + within + delta);
        setFollow(false);
    } else {
        _pos = qint64(bar->value()) * _scale;
        setFollow(false);
    }
    layoutVisible();
    viewport()->update();
}

// ---- Selection ----

TextPosition ChatView::positionAt(const QPoint& viewportPos) const {
    if (_rows.empty()) {
        return {};
    }
    const qint64 y = _pos + viewportPos.y();
    if (y < 0) {
        return {_rows.front(), 0};
    }
    if (y >= _heights.total()) {
        return {_rows.back(), kLineEnd};
    }
    const qsizetype row = _heights.rowAt(y);
    const quint32 line = _rows[std::size_t(row)];
    const Bubble& b = bubble(row);
    const QRectF rect = bubbleGeometry(row, b, _heights.top(row));
    const QPointF local = QPointF(viewportPos) - rect.topLeft() - QPointF(kPadH, kPadV);
    if (local.y() < 0) {
        return {line, 0};
    }
    for (int i = 0; i < b.layout.lineCount(); ++i) {
        const QTextLine tl = b.layout.lineAt(i);
        if (local.y() < tl.y() + tl.height()) {
            return {line, tl.xToCursor(local.x())};
        }
    }
    return {line, b.layout.text().size()};
}

void ChatView::selectAll() {
    if (_rows.empty()) {
        return;
    }
    editSelection().set({_rows.front(), 0}, {_rows.back(), kLineEnd});
    selectionChanged(true);
}

QString ChatView::fullText(quint32 line) const {
    return shownLineText(_data->fullCollection().bytesAt(line), _hex, _lineEndings);
}

QString ChatView::selectedText() const {
    if (!hasSelection()) {
        return {};
    }
    const TextPosition start = selection().begin();
    const TextPosition end = selection().end();
    const auto lo = std::lower_bound(_rows.begin(), _rows.end(), start.line);
    const auto hi = std::upper_bound(_rows.begin(), _rows.end(), end.line);
    // An offset past the shown part of a cut-off bubble means its end.
    const auto offset = [this](qsizetype row, qint64 ch, qsizetype fullLength) -> qsizetype {
        if (ch <= 0 || ch == kLineEnd) {
            return ch <= 0 ? 0 : fullLength;
        }
        return ch > bubble(row).shownChars ? fullLength : std::min<qsizetype>(ch, fullLength);
    };
    QStringList parts;
    for (auto it = lo; it != hi; ++it) {
        const qsizetype row = it - _rows.begin();
        const QString text = fullText(*it);
        const qsizetype from = *it == start.line ? offset(row, start.offset, text.size()) : 0;
        const qsizetype to = *it == end.line ? offset(row, end.offset, text.size()) : text.size();
        parts.append(text.mid(from, std::max<qsizetype>(0, to - from)));
    }
    return parts.join(QLatin1Char('\n'));
}

// Selects the word under the pointer.
void ChatView::selectWordAt(const QPoint& viewportPos) {
    if (_rows.empty()) {
        return;
    }
    const TextPosition at = positionAt(viewportPos);
    const auto it = std::lower_bound(_rows.begin(), _rows.end(), at.line);
    if (it == _rows.end() || *it != at.line) {
        return;
    }
    const QString text = bubble(it - _rows.begin()).layout.text();
    const int ch = int(std::clamp<qint64>(at.offset, 0, text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(ch);
    int from =
        finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
            ? ch
            : int(finder.toPreviousBoundary());
    finder.setPosition(ch);
    int to = int(finder.toNextBoundary());
    editSelection().set({at.line, std::max(0, from)}, {at.line, to < 0 ? text.size() : to});
}

}  // namespace quillon
