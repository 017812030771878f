#pragma once

#include "core/notifier.h"
#include "core/registry.h"
#include "provider/terminal_damage.h"
#include "provider/terminal_input_guard.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QTimer>
#include <QtGlobal>

#include <chrono>

#include <deque>
#include <memory>
#include <string>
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

// Attribute bits of a TerminalGridCell.
enum TerminalAttr : quint8 {
    kAttrBold = 1 << 0,
    kAttrItalic = 1 << 1,
    kAttrUnderline = 1 << 2,
    kAttrBlink = 1 << 3,
    kAttrReverse = 1 << 4,
    kAttrStrike = 1 << 5,
    kAttrDoubleUnderline = 1 << 6,  // with kAttrUnderline
};

// How a line is drawn: at normal size, twice as wide, or as the upper or the
// lower half of a line twice as wide and high.
enum class TerminalLineSize : quint8 { normal, doubleWidth, doubleTop, doubleBottom };

// One cell as a view paints it: no string, so a whole row is read without an
// allocation per cell. Every received byte is a single code point, so one
// code point per cell is all there is to show.
struct TerminalGridCell {
    char32_t ch = 0;   // 0 for a blank cell
    quint8 width = 1;  // 2 for the first cell of a wide character, 0 for its second
    quint8 attrs = 0;  // TerminalAttr bits
    TerminalLineSize lineSize = TerminalLineSize::normal;  // the same in every cell of a line
    TerminalColor fg;
    TerminalColor bg;
};

// The rows of the screen that changed, first and last inclusive.
struct TerminalRowSpan {
    int first = 0;
    int last = -1;
    bool isEmpty() const { return last < first; }
    bool operator==(const TerminalRowSpan&) const = default;
};

// The cursor as the device last set it.
struct TerminalCursor {
    enum class Shape { block, underline, bar };
    int row = 0;
    int col = 0;
    bool visible = true;
    bool blink = true;
    Shape shape = Shape::block;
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
// holds at most kMaxLines lines, the visible rows included. GUI thread.
class TerminalModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultRows = 24;
    static constexpr int kDefaultColumns = 80;
    static constexpr int kMaxLines = 1000;
    // The most one slice takes in; a slice also ends after kSliceBudget of
    // work, so hostile input goes in fewer bytes at a time than plain text.
    static constexpr qsizetype kWriteSlice = 256 * 1024;
    static constexpr std::chrono::microseconds kSliceBudget{5000};
    // Received bytes waiting past kBacklogHigh ask for the link to stop
    // reading (backlogHigh, on every write while above it); below
    // kBacklogLow again, it may go on (backlogDrained, once).
    static constexpr qint64 kBacklogHigh = 4 * 1024 * 1024;
    static constexpr qint64 kBacklogLow = 1024 * 1024;
    // Colours used where the device set none (0xAARRGGBB).
    static constexpr quint32 kDefaultForeground = 0xFFCCCCCCu;
    static constexpr quint32 kDefaultBackground = 0x661E1E1Eu;

    explicit TerminalModel(QObject* parent = nullptr);
    ~TerminalModel() override;

    // Each byte is shown as the Latin-1 character of its code, or, with
    // setUtf8(true), bytes are read as UTF-8 (a broken sequence shows
    // U+FFFD). One slice is taken in at once; the rest
    // of a larger write (and every write after it) follows in slices on later
    // turns of the event loop, in order, so that a burst of megabytes never
    // stalls it. Nothing written is dropped.
    void write(QByteArrayView bytes);
    // The same, each character standing for one byte (its code modulo 256).
    void write(QStringView latin1Text);
    // True while part of a write waits for its turn.
    bool hasPendingInput() const { return _backlogBytes > 0; }
    // Bytes written and not yet taken in.
    qint64 backlogBytes() const { return _backlogBytes; }
    // Bytes taken in since the start.
    qint64 bytesTakenIn() const { return _takenIn; }
    void resize(int rows, int cols);
    // Whether received bytes are read as UTF-8 rather than Latin-1; takes
    // effect with the next byte taken in.
    void setUtf8(bool on) { _guard.setUtf8(on); }
    bool isUtf8() const { return _guard.isUtf8(); }

    int rows() const { return _rows; }
    int cols() const { return _cols; }
    // Text of a visible row, trailing blanks removed.
    QString rowText(int row) const;
    TerminalCell cell(int row, int col) const;
    int cursorRow() const;
    int cursorCol() const;
    TerminalCursor cursor() const;

    // The whole line store, oldest first: the scroll-back lines, then the
    // screen rows (store index scrollbackCount() + row).
    int lineCount() const { return scrollbackCount() + _rows; }
    QString lineText(int index) const;
    // Fills `out` with exactly cols() cells of a stored line; a scroll-back
    // line pushed at another width is cut or padded with blanks.
    void lineCells(int index, std::vector<TerminalGridCell>& out) const;

    // Lines that have scrolled off the top of the screen since the start,
    // less those that came back when the screen grew. A view keeps its place
    // by this count: store index i is line number scrolledLineCount() -
    // scrollbackCount() + i, and that number never changes for a line.
    qint64 scrolledLineCount() const { return _scrolled; }

    // Lines whose cells changed since the last takeDamage(), by line number
    // (the cursor is not in the cells: a view keeps track of it). A scroll of the screen into the
    // store changes only the lines it uncovers; a resize or a reset damages everything.
    const TerminalDamage& damage() const { return _damage; }
    TerminalDamage takeDamage();

    // 0xAARRGGBB of palette entry 0..255: the program's 16 colours, then the
    // usual 6x6x6 cube and 24 greys.
    static quint32 paletteColor(int index);
    // The colour to paint, `fallback` for the default colour.
    static quint32 resolve(const TerminalColor& color, quint32 fallback);

    // Lines that scrolled off the top, oldest first.
    int scrollbackCount() const { return int(_scrollback.size()); }
    int scrollbackCapacity() const;
    QString scrollbackLineText(int index) const;
    TerminalCell scrollbackCell(int index, int col) const;

signals:
    void changed();
    // The backlog is above kBacklogHigh: whoever feeds the model should stop
    // reading its source until backlogDrained.
    void backlogHigh();
    void backlogDrained();

private:
    struct Line;
    static int onPushLine(int cols, const void* cells, void* user);
    static int onPopLine(int cols, void* cells, void* user);
    // A block of rows moved from [.., srcEnd) to [destFirst, destEnd).
    void onMoveRows(int destFirst, int destEnd, int srcEnd);
    void trimScrollback();
    class SliceBudget;
    // Takes in the front of `bytes` until it ends or the slice is over;
    // answers how much was taken.
    qsizetype feedWithin(QByteArrayView bytes, SliceBudget& budget);
    void enqueue(QByteArrayView bytes);
    void feedBacklog();
    void feed(QByteArrayView bytes);
    void keepCursorOnScreen();
    void splitWideCharactersAt(int cols);
    // Rows of the screen as the library sees it at the moment of the call.
    void addDamage(int firstRow, int lastRow);

    VTerm* _vt = nullptr;
    VTermScreen* _screen = nullptr;
    int _rows = kDefaultRows;
    int _cols = kDefaultColumns;
    std::deque<std::unique_ptr<Line>> _scrollback;
    std::unique_ptr<Line> _spareLine;  // the last line dropped, reused for the next push
    // Input waiting for its turn: whole chunks as written, the front one
    // taken in from _frontOffset; nothing is moved as it is consumed.
    std::deque<QByteArray> _backlog;
    qsizetype _frontOffset = 0;
    qint64 _backlogBytes = 0;
    qint64 _takenIn = 0;
    bool _backlogIsHigh = false;
    QTimer* _backlogTimer = nullptr;
    qint64 _scrolled = 0;
    // Lines pushed into the store by a scroll whose move is not reported yet:
    // damage the library reports meanwhile is of the screen before the scroll.
    int _pushedSinceMove = 0;
    TerminalDamage _damage;
    TerminalCursor _cursor;
    TerminalInputGuard _guard;
    std::string _guarded;  // reused by feed()
};

using TerminalModelCell = ValueCell<std::shared_ptr<TerminalModel>>;

extern const Entry<TerminalModelCell> terminalProvider;

}  // namespace quillon
