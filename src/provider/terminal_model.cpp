#include "provider/terminal_model.h"

#include "provider/device_connector.h"
#include "provider/terminal_settings_notifier.h"
#include "shared/helpers.h"

#include <QPointer>

#include <vterm.h>

#include <time.h>

#include <algorithm>
#include <string>
#include <utility>

namespace quillon {

struct TerminalModel::Line {
    std::vector<VTermScreenCell> cells;
};

namespace {

VTermScreenCell blankCell() {
    VTermScreenCell cell{};
    cell.width = 1;
    cell.fg.type = VTERM_COLOR_DEFAULT_FG | VTERM_COLOR_INDEXED;
    cell.bg.type = VTERM_COLOR_DEFAULT_BG | VTERM_COLOR_INDEXED;
    return cell;
}

TerminalColor toColor(const VTermColor& color, bool foreground) {
    TerminalColor out;
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) {
        return out;
    }
    if (VTERM_COLOR_IS_INDEXED(&color)) {
        out.kind = TerminalColor::Kind::indexed;
        out.index = color.indexed.idx;
    } else {
        out.kind = TerminalColor::Kind::rgb;
        out.rgb = 0xFF000000u | (quint32(color.rgb.red) << 16) | (quint32(color.rgb.green) << 8) |
                  quint32(color.rgb.blue);
    }
    return out;
}

// libvterm marks the second cell of a wide character with this code.
constexpr uint32_t kWideContinuation = uint32_t(-1);

TerminalGridCell toGridCell(const VTermScreenCell& c) {
    TerminalGridCell out;
    const bool continuation = c.chars[0] == kWideContinuation;
    out.ch = continuation ? 0 : c.chars[0];
    out.width = continuation ? 0 : quint8(c.width);
    out.fg = toColor(c.fg, true);
    out.bg = toColor(c.bg, false);
    out.lineSize = c.attrs.dhl == 1   ? TerminalLineSize::doubleTop
                   : c.attrs.dhl == 2 ? TerminalLineSize::doubleBottom
                   : c.attrs.dwl      ? TerminalLineSize::doubleWidth
                                      : TerminalLineSize::normal;
    // libvterm erases with the whole pen; a cell never written shows no
    // lines or blinking, only its colours.
    if (c.chars[0] == 0) {
        out.attrs = c.attrs.reverse ? kAttrReverse : 0;
        return out;
    }
    out.attrs = quint8((c.attrs.bold ? kAttrBold : 0) | (c.attrs.italic ? kAttrItalic : 0) |
                       (c.attrs.underline != VTERM_UNDERLINE_OFF ? kAttrUnderline : 0) |
                       (c.attrs.underline == VTERM_UNDERLINE_DOUBLE ? kAttrDoubleUnderline : 0) |
                       (c.attrs.blink ? kAttrBlink : 0) | (c.attrs.reverse ? kAttrReverse : 0) |
                       (c.attrs.strike ? kAttrStrike : 0));
    return out;
}

// The program's own 16 colours; the rest of the 256 follow the usual cube.
constexpr quint32 kPalette16[16] = {
    0xFF000000u, 0xFFCD3131u, 0xFF0DBC79u, 0xFFE5E510u, 0xFF2472C8u, 0xFFBC3FBCu,
    0xFF11A8CDu, 0xFFE5E5E5u, 0xFF666666u, 0xFFF14C4Cu, 0xFF23D18Bu, 0xFFF5F543u,
    0xFF3B8EEAu, 0xFFD670D6u, 0xFF29B8DBu, 0xFFFFFFFFu,
};

TerminalCell toCell(const VTermScreenCell& c) {
    TerminalCell out;
    if (c.chars[0] == kWideContinuation) {
        out.width = 0;
        return out;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
        const char32_t code = c.chars[i];
        out.text += QString::fromUcs4(&code, 1);
    }
    out.width = c.width;
    out.fg = toColor(c.fg, true);
    out.bg = toColor(c.bg, false);
    out.bold = c.attrs.bold;
    out.italic = c.attrs.italic;
    out.underline = c.attrs.underline != VTERM_UNDERLINE_OFF;
    out.blink = c.attrs.blink;
    out.reverse = c.attrs.reverse;
    out.strike = c.attrs.strike;
    return out;
}

// The text of a row of cells, the second halves of wide characters skipped
// and trailing blanks dropped.
template <class CellAt>
QString rowString(int cols, CellAt cellAt) {
    QString text;
    for (int col = 0; col < cols; ++col) {
        const VTermScreenCell c = cellAt(col);
        if (c.chars[0] == kWideContinuation) {
            continue;
        }
        if (c.chars[0] == 0) {
            if (c.width != 0) {
                text += QLatin1Char(' ');
            }
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
            const char32_t code = c.chars[i];
            text += QString::fromUcs4(&code, 1);
        }
    }
    while (text.endsWith(QLatin1Char(' '))) {
        text.chop(1);
    }
    return text;
}

}  // namespace

TerminalModel::TerminalModel(QObject* parent) : QObject(parent), _backlogTimer(new QTimer(this)) {
    _backlogTimer->setSingleShot(true);
    _backlogTimer->setInterval(0);
    connect(_backlogTimer, &QTimer::timeout, this, &TerminalModel::feedBacklog);
    _vt = vterm_new(_rows, _cols);
    // Each received byte arrives as one UTF-8 encoded code point 0..255, so the
    // screen shows its Latin-1 character.
    vterm_set_utf8(_vt, 1);
    // Answers to the device's queries go nowhere, but must not pile up inside the library.
    vterm_output_set_callback(
        _vt, [](const char*, size_t, void*) {}, nullptr);
    _screen = vterm_obtain_screen(_vt);
    // One bounding span per write is all a view needs, and merging per screen
    // is the cheapest bookkeeping inside the library.
    vterm_screen_set_damage_merge(_screen, VTERM_DAMAGE_SCREEN);

    static const VTermScreenCallbacks callbacks = {
        [](VTermRect rect, void* user) {
            static_cast<TerminalModel*>(user)->addDamage(rect.start_row, rect.end_row - 1);
            return 1;
        },
        [](VTermRect dest, VTermRect src, void* user) {
            static_cast<TerminalModel*>(user)->onMoveRows(dest.start_row, dest.end_row,
                                                          src.end_row);
            return 1;
        },
        [](VTermPos pos, VTermPos, int visible, void* user) {
            // No damage: a view paints the cursor itself and knows where it did.
            auto* self = static_cast<TerminalModel*>(user);
            self->_cursor.row = pos.row;
            self->_cursor.col = pos.col;
            self->_cursor.visible = visible != 0;
            return 1;
        },
        // Only the cursor's looks are kept; title and icon name are dropped.
        [](VTermProp prop, VTermValue* value, void* user) {
            auto* self = static_cast<TerminalModel*>(user);
            switch (prop) {
                case VTERM_PROP_CURSORVISIBLE:
                    self->_cursor.visible = value->boolean != 0;
                    break;
                case VTERM_PROP_CURSORBLINK:
                    self->_cursor.blink = value->boolean != 0;
                    break;
                case VTERM_PROP_CURSORSHAPE:
                    self->_cursor.shape = value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE
                                              ? TerminalCursor::Shape::underline
                                          : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT
                                              ? TerminalCursor::Shape::bar
                                              : TerminalCursor::Shape::block;
                    break;
                default:
                    break;
            }
            return 1;
        },
        nullptr,  // bell
        nullptr,  // resize
        [](int cols, const VTermScreenCell* cells, void* user) {
            return TerminalModel::onPushLine(cols, cells, user);
        },
        [](int cols, VTermScreenCell* cells, void* user) {
            return TerminalModel::onPopLine(cols, cells, user);
        },
    };
    vterm_screen_set_callbacks(_screen, &callbacks, this);
    // Full-screen programs switch to the alternate screen (modes 47, 1047,
    // 1049) and back, which brings the text before them back.
    vterm_screen_enable_altscreen(_screen, 1);
    vterm_screen_reset(_screen, 1);
    vterm_screen_flush_damage(_screen);
    _damage.addAll();
}

TerminalModel::~TerminalModel() {
    vterm_free(_vt);
}

int TerminalModel::onPushLine(int cols, const void* cells, void* user) {
    auto* self = static_cast<TerminalModel*>(user);
    ++self->_scrolled;
    ++self->_pushedSinceMove;
    if (self->scrollbackCapacity() == 0) {
        return 1;
    }
    auto line = self->_spareLine ? std::move(self->_spareLine) : std::make_unique<Line>();
    const auto* first = static_cast<const VTermScreenCell*>(cells);
    line->cells.assign(first, first + cols);
    self->_scrollback.push_back(std::move(line));
    self->trimScrollback();
    return 1;
}

int TerminalModel::onPopLine(int cols, void* cells, void* user) {
    auto* self = static_cast<TerminalModel*>(user);
    if (self->_scrollback.empty()) {
        return 0;
    }
    auto* out = static_cast<VTermScreenCell*>(cells);
    const auto& line = self->_scrollback.back()->cells;
    for (int col = 0; col < cols; ++col) {
        out[col] = col < int(line.size()) ? line[std::size_t(col)] : blankCell();
    }
    // A wide character cut by a narrower screen does not come back in half.
    if (out[cols - 1].width == 2 && out[cols - 1].chars[0] != kWideContinuation) {
        out[cols - 1] = blankCell();
    }
    self->_scrollback.pop_back();
    --self->_scrolled;
    return 1;
}

int TerminalModel::scrollbackCapacity() const {
    return std::max(0, kMaxLines - _rows);
}

void TerminalModel::trimScrollback() {
    const auto capacity = std::size_t(scrollbackCapacity());
    while (_scrollback.size() > capacity) {
        _spareLine = std::move(_scrollback.front());
        _scrollback.pop_front();
    }
}

void TerminalModel::onMoveRows(int destFirst, int destEnd, int srcEnd) {
    if (std::exchange(_pushedSinceMove, 0) > 0) {
        // The screen scrolled up into the store: the moved rows keep their
        // line numbers, so none of them changed; rows below the scrolling
        // region stayed put and now carry other numbers. The uncovered rows
        // arrive as damage of their own.
        addDamage(srcEnd, _rows - 1);
        return;
    }
    addDamage(destFirst, destEnd - 1);
}

void TerminalModel::addDamage(int firstRow, int lastRow) {
    firstRow = std::max(0, firstRow);
    lastRow = std::min(_rows - 1, lastRow);
    if (lastRow < firstRow) {
        return;
    }
    const qint64 top = _scrolled - _pushedSinceMove;
    _damage.add(top + firstRow, top + lastRow);
}

TerminalDamage TerminalModel::takeDamage() {
    return std::exchange(_damage, TerminalDamage{});
}

// Work done in one slice, on the thread's own clock so that time the system
// gives to others does not cut a slice short. The clock is read after each
// piece; pieces start small, since a byte can cost from a nanosecond (text)
// to tens of microseconds (a scroll), and grow with the rate seen so far.
class TerminalModel::SliceBudget {
public:
    SliceBudget() : _start(workClockNs()) {}

    // Bytes to take before the next look at the clock.
    qsizetype piece() const { return _piece - _sinceCheck; }
    bool isOver() const { return _over; }

    void taken(qsizetype n) {
        _total += n;
        _sinceCheck += n;
        if (_total >= kWriteSlice) {
            _over = true;
            return;
        }
        if (_sinceCheck < _piece) {
            return;
        }
        _sinceCheck = 0;
        const qint64 used = std::max<qint64>(1, workClockNs() - _start);
        const qint64 left = kBudgetNs - used;
        if (left < kBudgetNs / 20) {
            _over = true;
            return;
        }
        // Aim at half of what is left, at the rate seen so far.
        const double rate = double(_total) / double(used);
        const auto aim = qsizetype(rate * double(left) / 2);
        _piece = std::clamp(aim, kMinPiece, std::max(kMinPiece, 2 * _piece));
        _piece = std::min(_piece, kWriteSlice - _total);
    }

private:
    static constexpr qint64 kBudgetNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(kSliceBudget).count();
    static constexpr qsizetype kMinPiece = 256;

    static qint64 workClockNs() {
#ifdef CLOCK_THREAD_CPUTIME_ID
        timespec ts{};
        if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0) {
            return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
        }
#endif
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    qint64 _start;
    qsizetype _total = 0;
    qsizetype _sinceCheck = 0;
    qsizetype _piece = kMinPiece;
    bool _over = false;
};

void TerminalModel::write(QStringView latin1Text) {
    // Narrowed once; the model keeps bytes.
    QByteArray bytes(latin1Text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (const QChar ch : latin1Text) {
        *out++ = char(ch.unicode() & 0xFF);
    }
    write(QByteArrayView(bytes));
}

void TerminalModel::write(QByteArrayView bytes) {
    if (bytes.isEmpty()) {
        return;
    }
    if (hasPendingInput()) {
        enqueue(bytes);  // behind what is already waiting
        return;
    }
    SliceBudget budget;
    const qsizetype taken = feedWithin(bytes, budget);
    if (taken < bytes.size()) {
        enqueue(bytes.sliced(taken));
        _backlogTimer->start();
    }
    emit changed();
}

void TerminalModel::enqueue(QByteArrayView bytes) {
    _backlog.emplace_back(bytes.data(), bytes.size());
    _backlogBytes += bytes.size();
    if (_backlogBytes > kBacklogHigh) {
        // Said on every write while high, so that a source that came
        // meanwhile (a new connection) is stopped too.
        _backlogIsHigh = true;
        emit backlogHigh();
    }
}

qsizetype TerminalModel::feedWithin(QByteArrayView bytes, SliceBudget& budget) {
    qsizetype taken = 0;
    while (taken < bytes.size() && !budget.isOver()) {
        const qsizetype n = std::min(budget.piece(), bytes.size() - taken);
        feed(bytes.sliced(taken, n));
        taken += n;
        budget.taken(n);
    }
    return taken;
}

void TerminalModel::feedBacklog() {
    SliceBudget budget;
    while (!_backlog.empty() && !budget.isOver()) {
        const QByteArray& front = _backlog.front();
        const qsizetype taken = feedWithin(QByteArrayView(front).sliced(_frontOffset), budget);
        _frontOffset += taken;
        _backlogBytes -= taken;
        if (_frontOffset >= front.size()) {
            _backlog.pop_front();
            _frontOffset = 0;
        }
    }
    if (hasPendingInput()) {
        _backlogTimer->start();
    }
    if (_backlogIsHigh && _backlogBytes < kBacklogLow) {
        _backlogIsHigh = false;
        emit backlogDrained();
    }
    emit changed();
}

void TerminalModel::feed(QByteArrayView bytes) {
    // Only what libvterm can take safely reaches it, already in the UTF-8
    // form it reads: one pass over the bytes.
    _guarded.clear();
    _guard.filterToUtf8(bytes, _guarded);
    vterm_input_write(_vt, _guarded.data(), _guarded.size());
    // libvterm 0.1.4 restores a cursor saved before a shrink (ESC 8) where it
    // was, below the new last row: it is put back on the screen.
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(_vt), &pos);
    if ((pos.row < 0 || pos.row >= _rows || pos.col < 0 || pos.col > _cols) &&
        !_guard.isInString()) {
        const std::string home = "\x1b[" + std::to_string(std::clamp(pos.row, 0, _rows - 1) + 1) +
                                 ";" + std::to_string(std::clamp(pos.col, 0, _cols - 1) + 1) + "H";
        vterm_input_write(_vt, home.data(), home.size());
    }
    vterm_screen_flush_damage(_screen);
    _takenIn += bytes.size();
}

void TerminalModel::resize(int rows, int cols) {
    rows = std::max(1, rows);
    cols = std::max(1, cols);
    if (rows == _rows && cols == _cols) {
        return;
    }
    if (cols < _cols) {
        splitWideCharactersAt(cols);
    }
    // The new row count is in place first, so lines pushed by the shrink are
    // kept against the right capacity.
    _rows = rows;
    _cols = cols;
    // Two cells for a wide character even on a line of double width.
    _guard.setWideAllowed(cols >= 4);
    vterm_set_size(_vt, rows, cols);
    keepCursorOnScreen();
    vterm_screen_flush_damage(_screen);
    _pushedSinceMove = 0;  // a resize pushes and pops lines without a move
    trimScrollback();
    _damage.addAll();
    emit changed();
}

void TerminalModel::splitWideCharactersAt(int cols) {
    // libvterm 0.1.4 writes outside its memory when a narrower screen cuts a
    // wide character in two: one cut by the new edge is erased first.
    std::string repair;
    VTermScreenCell c{};
    for (int row = 0; row < _rows; ++row) {
        vterm_screen_get_cell(_screen, VTermPos{row, cols - 1}, &c);
        if (c.width == 2 && c.chars[0] != kWideContinuation) {
            repair += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(cols) + "H\x1b[X";
        }
    }
    if (repair.empty()) {
        return;
    }
    if (_guard.isInString()) {
        _guard.reset();
        repair.insert(0, 1, '\x18');
    }
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(_vt), &pos);
    repair += "\x1b[" + std::to_string(pos.row + 1) + ";" + std::to_string(pos.col + 1) + "H";
    vterm_input_write(_vt, repair.data(), repair.size());
}

void TerminalModel::keepCursorOnScreen() {
    // libvterm 0.1.4 keeps the scroll region of the old size, which a later
    // scroll uses outside the new rows, and moves the cursor up by the lines
    // a shrink pushes off the top, even above the screen. Like other
    // terminals, a resize resets the region to the whole screen; the cursor
    // is put back where it was, on the screen. A string in progress is
    // abandoned first, so that these are not taken as part of it.
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(_vt), &pos);
    std::string repair;
    if (_guard.isInString()) {
        _guard.reset();
        repair += '\x18';
    }
    repair += "\x1b[r\x1b[" + std::to_string(std::clamp(pos.row, 0, _rows - 1) + 1) + ";" +
              std::to_string(std::clamp(pos.col, 0, _cols - 1) + 1) + "H";
    vterm_input_write(_vt, repair.data(), repair.size());
}

QString TerminalModel::rowText(int row) const {
    if (row < 0 || row >= _rows) {
        return {};
    }
    return rowString(_cols, [&](int col) {
        VTermScreenCell c{};
        vterm_screen_get_cell(_screen, VTermPos{row, col}, &c);
        return c;
    });
}

TerminalCell TerminalModel::cell(int row, int col) const {
    if (row < 0 || row >= _rows || col < 0 || col >= _cols) {
        return toCell(blankCell());
    }
    VTermScreenCell c{};
    vterm_screen_get_cell(_screen, VTermPos{row, col}, &c);
    return toCell(c);
}

int TerminalModel::cursorRow() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(_vt), &pos);
    return pos.row;
}

int TerminalModel::cursorCol() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(_vt), &pos);
    return pos.col;
}

TerminalCursor TerminalModel::cursor() const {
    TerminalCursor out = _cursor;
    out.row = cursorRow();
    out.col = cursorCol();
    return out;
}

QString TerminalModel::lineText(int index) const {
    const int count = scrollbackCount();
    return index < count ? scrollbackLineText(index) : rowText(index - count);
}

void TerminalModel::lineCells(int index, std::vector<TerminalGridCell>& out) const {
    out.resize(std::size_t(_cols));
    const int count = scrollbackCount();
    if (index < 0 || index >= count + _rows) {
        std::fill(out.begin(), out.end(), toGridCell(blankCell()));
        return;
    }
    if (index < count) {
        const auto& cells = _scrollback[std::size_t(index)]->cells;
        const int stored = std::min(_cols, int(cells.size()));
        TerminalLineSize size = TerminalLineSize::normal;
        for (int col = 0; col < stored; ++col) {
            out[std::size_t(col)] = toGridCell(cells[std::size_t(col)]);
            if (out[std::size_t(col)].lineSize != TerminalLineSize::normal) {
                size = out[std::size_t(col)].lineSize;
            }
        }
        std::fill(out.begin() + stored, out.end(), toGridCell(blankCell()));
        // Only the cells written since the line's size was set carry it.
        for (TerminalGridCell& cell : out) {
            cell.lineSize = size;
        }
        return;
    }
    const int row = index - count;
    VTermScreenCell c{};
    const VTermLineInfo* info = vterm_state_get_lineinfo(vterm_obtain_state(_vt), row);
    const TerminalLineSize size = !info                     ? TerminalLineSize::normal
                                  : info->doubleheight == 1 ? TerminalLineSize::doubleTop
                                  : info->doubleheight == 2 ? TerminalLineSize::doubleBottom
                                  : info->doublewidth       ? TerminalLineSize::doubleWidth
                                                            : TerminalLineSize::normal;
    for (int col = 0; col < _cols; ++col) {
        vterm_screen_get_cell(_screen, VTermPos{row, col}, &c);
        out[std::size_t(col)] = toGridCell(c);
        out[std::size_t(col)].lineSize = size;
    }
}

quint32 TerminalModel::paletteColor(int index) {
    if (index < 0 || index > 255) {
        return kDefaultForeground;
    }
    if (index < 16) {
        return kPalette16[index];
    }
    if (index < 232) {
        static constexpr quint32 levels[6] = {0, 95, 135, 175, 215, 255};
        const int i = index - 16;
        return 0xFF000000u | (levels[i / 36] << 16) | (levels[(i / 6) % 6] << 8) | levels[i % 6];
    }
    const quint32 grey = quint32(8 + 10 * (index - 232));
    return 0xFF000000u | (grey << 16) | (grey << 8) | grey;
}

quint32 TerminalModel::resolve(const TerminalColor& color, quint32 fallback) {
    switch (color.kind) {
        case TerminalColor::Kind::indexed:
            return paletteColor(color.index);
        case TerminalColor::Kind::rgb:
            return color.rgb;
        case TerminalColor::Kind::defaultColor:
            break;
    }
    return fallback;
}

QString TerminalModel::scrollbackLineText(int index) const {
    if (index < 0 || index >= scrollbackCount()) {
        return {};
    }
    const auto& cells = _scrollback[std::size_t(index)]->cells;
    return rowString(int(cells.size()), [&](int col) { return cells[std::size_t(col)]; });
}

TerminalCell TerminalModel::scrollbackCell(int index, int col) const {
    if (index < 0 || index >= scrollbackCount()) {
        return toCell(blankCell());
    }
    const auto& cells = _scrollback[std::size_t(index)]->cells;
    if (col < 0 || col >= int(cells.size())) {
        return toCell(blankCell());
    }
    return toCell(cells[std::size_t(col)]);
}

const Entry<TerminalModelCell> terminalProvider{
    "terminalProvider", EntryKind::valueCell, [](Registry& registry) {
        auto model = std::make_shared<TerminalModel>();
        // Backpressure: a backlog too long stops reading from the device's
        // link until it has drained, so the sender is slowed, not dropped.
        const auto pauseReading = [registry = QPointer<Registry>(&registry)](bool paused) {
            if (registry && registry->isCreated(connectionProvider)) {
                if (const auto& device = registry->read(connectionProvider)->device()) {
                    device->setReadingPaused(paused);
                }
            }
        };
        QObject::connect(model.get(), &TerminalModel::backlogHigh, model.get(),
                         [pauseReading] { pauseReading(true); });
        QObject::connect(model.get(), &TerminalModel::backlogDrained, model.get(),
                         [pauseReading] { pauseReading(false); });
        // The text encoding chosen in the communication settings.
        TerminalSettingsNotifier* settings = registry.read(terminalSettingsProvider);
        const auto applyEncoding = [settings, m = model.get()] {
            m->setUtf8(settings->settings().encoding == TerminalEncoding::utf8);
        };
        applyEncoding();
        registry.watch(terminalSettingsProvider, model.get(), applyEncoding);
        return new TerminalModelCell(std::move(model));
    }};

}  // namespace quillon
