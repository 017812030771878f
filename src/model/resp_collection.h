#pragma once

#include "model/line_ending.h"
#include "model/resp_snapshot.h"
#include "model/timestamp_format.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <future>
#include <memory>
#include <vector>

namespace quillon {

// Microseconds since the epoch from the system clock: the time stamp of a new line.
qint64 currentTimestampUs();

// One received line or sent command. A RespLine read from a collection refers
// to the collection's bytes and stays valid until the collection is cleared.
class RespLine {
public:
    RespLine(LineEnding lineEnding, QByteArray data, bool isCommand = false);
    RespLine(LineEnding lineEnding, QByteArray data, bool isCommand, qint64 timestampUs);

    const QByteArray& data() const { return _data; }
    qint64 timestampUs() const { return _timestampUs; }  // microseconds since the epoch
    QDateTime timestamp() const;                         // local time
    bool isCommand() const { return _isCommand; }
    LineEnding lineEnding() const { return _lineEnding; }

    QString getTimeStamp(TimestampFormat format) const;
    QString getString(bool hex, bool showLineEndings) const;
    QString getLineEnding(bool hex) const;

private:
    QByteArray _data;
    qint64 _timestampUs;
    bool _isCommand;
    LineEnding _lineEnding;
};

// A growable byte buffer for a line being assembled, and the storage the
// collection keeps its bytes in. Large capacities get a mapping of their own
// with huge-page advice that the kernel grows without copying, so a long line
// costs neither repeated copies nor a page fault per 4 KiB; a finished long
// line is handed to the collection without copying. Move-only.
class LineBuffer {
public:
    LineBuffer() = default;
    ~LineBuffer();
    LineBuffer(LineBuffer&& other) noexcept;
    LineBuffer& operator=(LineBuffer&& other) noexcept;
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

    const char* data() const { return _data; }
    qsizetype size() const { return qsizetype(_size); }
    bool isEmpty() const { return _size == 0; }
    QByteArrayView view() const { return QByteArrayView(_data, qsizetype(_size)); }
    std::size_t capacity() const { return _capacity; }

    void append(QByteArrayView bytes);
    void assign(QByteArrayView bytes);
    // Empties the buffer; small storage is kept for reuse, large storage released.
    void clear();
    // Makes room for exactly `capacity` bytes in all (rounded to whole pages when mapped).
    void reserveExact(std::size_t capacity);
    // Gives back unused capacity; the bytes may move.
    void shrinkToFit();
    // Touches every page of the capacity now, so that filling it later
    // takes no page faults. May run on any thread.
    void prefault();

private:
    void grow(std::size_t needed);
    void release();

    char* _data = nullptr;
    std::size_t _size = 0;
    std::size_t _capacity = 0;
    bool _mapped = false;
};

// Every recorded line and sent command, oldest first. The bytes of all lines
// live in large shared blocks with a small index record per line, so a line
// costs no heap block of its own. Lines once recorded never move, which lets
// a snapshot be read elsewhere. Not thread-safe otherwise; GUI thread.
class RespCollection {
public:
    RespCollection();
    ~RespCollection();
    RespCollection(RespCollection&&) noexcept;
    RespCollection& operator=(RespCollection&&) noexcept;

    // False until the first line is added ("no list"); true again after clear().
    bool hasLines() const;
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }

    RespLine at(qsizetype index) const;
    QByteArrayView bytesAt(qsizetype index) const;
    bool isCommandAt(qsizetype index) const;
    LineEnding lineEndingAt(qsizetype index) const;
    qint64 timestampUsAt(qsizetype index) const;
    // The sent commands among the lines: how many, and the index of the k-th
    // (oldest first), so a view that hides them needs no look at every line.
    qsizetype commandCount() const;
    quint32 commandLineAt(qsizetype k) const;

    // Each character becomes one byte (its code modulo 256).
    void addLine(QStringView text, LineEnding lineEnding = LineEnding::none);
    void addCommand(QStringView text, LineEnding lineEnding);
    // Byte forms used by the receive path, and a copy keeping the time stamp.
    void addLineBytes(QByteArrayView bytes, LineEnding lineEnding, bool isCommand = false);
    // Lines finished by one received chunk share the chunk's arrival time.
    void addLineBytes(QByteArrayView bytes, LineEnding lineEnding, bool isCommand,
                      qint64 timestampUs);
    void append(const RespLine& line);
    // Takes the first `length` bytes of `buffer` as a received line; a long
    // line keeps the buffer's storage instead of being copied. `buffer` is left empty.
    void addLineBuffer(LineBuffer&& buffer, qsizetype length, LineEnding lineEnding,
                       qint64 timestampUs);

    void clear();
    // Changes on every clear(), so an index built over the lines can tell it is stale.
    quint64 generation() const;

    // Heap bytes held, for the memory figures.
    std::size_t memoryUsage() const;

    // The lines recorded so far, for reading on another thread (an export)
    // while lines go on arriving; cheap to take (no line is copied).
    RespSnapshot snapshot() const;

private:
    struct Store;
    std::shared_ptr<Store> _store;  // shared with snapshots taken of it
};

}  // namespace quillon
