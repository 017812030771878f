#pragma once

#include "model/line_ending.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

namespace quillon {

// The index entry of one recorded line: where its bytes are, when it arrived,
// its length, its line ending and whether it was a sent command.
struct RespRecord {
    static constexpr int kFlagShift = 56;
    static constexpr quint64 kLengthMask = (quint64(1) << kFlagShift) - 1;

    const char* data;
    qint64 timestampUs;
    quint64 lengthAndFlags;  // length in the low 56 bits, then ending and command bit

    qsizetype length() const { return qsizetype(lengthAndFlags & kLengthMask); }
    QByteArrayView bytes() const { return QByteArrayView(data, length()); }
    LineEnding lineEnding() const {
        return static_cast<LineEnding>((lengthAndFlags >> kFlagShift) & 3);
    }
    bool isCommand() const { return ((lengthAndFlags >> (kFlagShift + 2)) & 1) != 0; }
};

// The lines a collection held when the snapshot was taken, read-only. It keeps
// them alive through a later clear() of the collection, costs no copy of the
// lines, and may be read on another thread while the collection goes on
// growing on the event loop: recorded lines never move and are never changed.
class RespSnapshot {
public:
    RespSnapshot() = default;

    qsizetype size() const { return _count; }
    bool isEmpty() const { return _count == 0; }
    const RespRecord& record(qsizetype index) const {
        Q_ASSERT(index >= 0 && index < _count);
        return _runs[std::size_t(index / _runLength)][index % _runLength];
    }

    // The records in runs of consecutive lines, for reading them in order at
    // the speed of an array: run k holds the lines from k * runLength on.
    qsizetype runCount() const { return qsizetype(_runs.size()); }
    std::span<const RespRecord> run(qsizetype k) const {
        const qsizetype first = k * _runLength;
        return {_runs[std::size_t(k)], std::size_t(std::min(_runLength, _count - first))};
    }

private:
    friend class RespCollection;

    std::shared_ptr<const void> _keep;  // the collection's storage
    std::vector<const RespRecord*> _runs;
    qsizetype _runLength = 1;
    qsizetype _count = 0;
};

}  // namespace quillon
