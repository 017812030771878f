#pragma once

#include "model/line_ending.h"
#include "model/timestamp_format.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

namespace quillon {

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

// Every recorded line and sent command, oldest first. The bytes of all lines
// live in large shared blocks with a small index record per line, so a line
// costs no heap block of its own. Not thread-safe; event loop thread.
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

    // Each character becomes one byte (its code modulo 256).
    void addLine(QStringView text, LineEnding lineEnding = LineEnding::none);
    void addCommand(QStringView text, LineEnding lineEnding);
    // Byte forms used by the receive path, and a copy keeping the time stamp.
    void addLineBytes(QByteArrayView bytes, LineEnding lineEnding, bool isCommand = false);
    void append(const RespLine& line);

    void clear();

    // Heap bytes held, for the memory figures.
    std::size_t memoryUsage() const;

private:
    struct Store;
    std::unique_ptr<Store> _store;
};

}  // namespace quillon
