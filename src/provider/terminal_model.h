#pragma once

#include "core/notifier.h"
#include "core/registry.h"

#include <QObject>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <deque>
#include <memory>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace quillon {

// A colour as the device set it: the view's default, one of the 256 palette
// entries, or a direct RGB value.
struct TerminalColor {
    enum class Kind { defaultColor, indexed, rgb };
    Kind kind = Kind::defaultColor;
    int index = 0;    // palette index when indexed
    quint32 rgb = 0;  // 0xFFRRGGBB when rgb
    bool operator==(const TerminalColor&) const = default;
};

// One character cell of the screen or the scroll-back.
struct TerminalCell {
    QString text;   // empty for a blank cell
    int width = 1;  // 2 for the first cell of a wide character, 0 for its second
    TerminalColor fg;
    TerminalColor bg;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool blink = false;
    bool reverse = false;
    bool strike = false;
};

// The terminal emulator model: a VT100/ANSI screen with cursor, attributes and
// a scroll-back, fed with received bytes. It has no view of its own and sends
// nothing anywhere (answers to device queries are dropped). The line store
// holds at most kMaxLines lines, the visible rows included. Event loop thread.
class TerminalModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultRows = 24;
    static constexpr int kDefaultColumns = 80;
    static constexpr int kMaxLines = 1000;

    explicit TerminalModel(QObject* parent = nullptr);
    ~TerminalModel() override;

    // Each character is one received byte (its code 0..255), shown as the
    // Latin-1 character of that code; multi-byte UTF-8 sequences are not joined.
    void write(QStringView latin1Text);
    void resize(int rows, int cols);

    int rows() const { return _rows; }
    int cols() const { return _cols; }
    // Text of a visible row, trailing blanks removed.
    QString rowText(int row) const;
    TerminalCell cell(int row, int col) const;
    int cursorRow() const;
    int cursorCol() const;

    // Lines that scrolled off the top, oldest first.
    int scrollbackCount() const { return int(_scrollback.size()); }
    int scrollbackCapacity() const;
    QString scrollbackLineText(int index) const;
    TerminalCell scrollbackCell(int index, int col) const;

signals:
    void changed();

private:
    struct Line;
    static int onPushLine(int cols, const void* cells, void* user);
    static int onPopLine(int cols, void* cells, void* user);
    void trimScrollback();

    VTerm* _vt = nullptr;
    VTermScreen* _screen = nullptr;
    int _rows = kDefaultRows;
    int _cols = kDefaultColumns;
    std::deque<std::unique_ptr<Line>> _scrollback;
};

using TerminalModelCell = ValueCell<std::shared_ptr<TerminalModel>>;

extern const Entry<TerminalModelCell> terminalProvider;

}  // namespace quillon
