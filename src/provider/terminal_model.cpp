#include "provider/terminal_model.h"

#include <vterm.h>

#include <algorithm>
#include <string>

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

TerminalCell toCell(const VTermScreenCell& c) {
    TerminalCell out;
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

TerminalModel::TerminalModel(QObject* parent) : QObject(parent) {
    _vt = vterm_new(_rows, _cols);
    // Each received byte arrives as one UTF-8 encoded code point 0..255, so the
    // screen shows its Latin-1 character.
    vterm_set_utf8(_vt, 1);
    // Answers to the device's queries go nowhere, but must not pile up inside the library.
    vterm_output_set_callback(
        _vt, [](const char*, size_t, void*) {}, nullptr);
    _screen = vterm_obtain_screen(_vt);

    static const VTermScreenCallbacks callbacks = {
        nullptr,  // damage
        nullptr,  // moverect
        nullptr,  // movecursor
        nullptr,  // settermprop: no title handler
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
    vterm_screen_reset(_screen, 1);
}

TerminalModel::~TerminalModel() {
    vterm_free(_vt);
}

int TerminalModel::onPushLine(int cols, const void* cells, void* user) {
    auto* self = static_cast<TerminalModel*>(user);
    if (self->scrollbackCapacity() == 0) {
        return 1;
    }
    auto line = std::make_unique<Line>();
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
    self->_scrollback.pop_back();
    return 1;
}

int TerminalModel::scrollbackCapacity() const {
    return std::max(0, kMaxLines - _rows);
}

void TerminalModel::trimScrollback() {
    const auto capacity = std::size_t(scrollbackCapacity());
    while (_scrollback.size() > capacity) {
        _scrollback.pop_front();
    }
}

void TerminalModel::write(QStringView latin1Text) {
    std::string utf8;
    utf8.reserve(std::size_t(latin1Text.size()) * 2);
    for (const QChar ch : latin1Text) {
        const auto byte = static_cast<unsigned char>(ch.unicode() & 0xFF);
        if (byte < 0x80) {
            utf8.push_back(char(byte));
        } else {
            utf8.push_back(char(0xC0 | (byte >> 6)));
            utf8.push_back(char(0x80 | (byte & 0x3F)));
        }
    }
    vterm_input_write(_vt, utf8.data(), utf8.size());
    vterm_screen_flush_damage(_screen);
    emit changed();
}

void TerminalModel::resize(int rows, int cols) {
    rows = std::max(1, rows);
    cols = std::max(1, cols);
    if (rows == _rows && cols == _cols) {
        return;
    }
    // The new row count is in place first, so lines pushed by the shrink are
    // kept against the right capacity.
    _rows = rows;
    _cols = cols;
    vterm_set_size(_vt, rows, cols);
    vterm_screen_flush_damage(_screen);
    trimScrollback();
    emit changed();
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
    "terminalProvider", EntryKind::valueCell,
    [](Registry&) { return new TerminalModelCell(std::make_shared<TerminalModel>()); }};

}  // namespace quillon
