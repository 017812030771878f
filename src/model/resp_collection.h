#pragma once

#include "model/line_buffer.h"
#include "model/line_ending.h"
#include "model/resp_snapshot.h"
#include "model/timestamp_format.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quillon {

class RespStore;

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
    QString getLineEnding(bool hex) const;

private:
    QByteArray _data;
    qint64 _timestampUs;
    bool _isCommand;
    LineEnding _lineEnding;
};

// Every recorded line and sent command, oldest first. The bytes of all lines
// live in large shared blocks with a small index record per line, so a line
// costs no heap block of its own; blocks and index are kept on disk when the
// program has a store folder. Lines once recorded never move, which lets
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
    // The line's bytes, for reading now: the view may refer to memory reused
    // once more lines are added (the newest lines are gathered in memory before
    // they are written to the store's file).
    QByteArrayView bytesAt(qsizetype index) const;
    // The same, valid until clear(), for a view that keeps it: lines still
    // gathered in memory are written out first.
    QByteArrayView keptBytesAt(qsizetype index) const;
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

    // Bytes held in the program's own memory, for the memory figures.
    std::size_t memoryUsage() const;

    // The line bytes and index live in a file in the store folder when the
    // program has one (see line_store_home.h). When that file cannot grow
    // (a full disk, a file-size limit, an unwritable folder), lines go on
    // arriving into memory and `onNotice` is told once, with why.
    void setNoticeHandler(std::function<void(const QString&)> onNotice);
    // Lines since the last clear() whose bytes are held in memory for that reason.
    qsizetype linesHeldInMemory() const;
    bool isOnDisk() const;
    // Bytes of the store file on disk.
    std::uint64_t diskBytes() const;
    // Bytes the index of the lines takes (wherever it is), for the figures.
    std::uint64_t indexBytes() const;
    // Reads lines [first, last) from the disk ahead on a helper thread, so
    // that reading them soon on this thread costs no wait; views and the
    // filter call it ahead of where they read. A span too wide to be worth it
    // is left alone.
    void prefetch(qsizetype first, qsizetype last) const;
    // Writes the stored lines out and lets the page cache drop them, so the
    // next reads come from the disk (for measuring exactly that).
    void dropCache() const;

    // The lines recorded so far, for reading on another thread (an export)
    // while lines go on arriving; cheap to take (no line is copied).
    RespSnapshot snapshot() const;

private:
    void deliverNotice();

    std::shared_ptr<RespStore> _store;  // shared with snapshots taken of it
    std::function<void(const QString&)> _onNotice;
    QString _lastNotice;
};

}  // namespace quillon
