#pragma once

#include "model/record_block.h"
#include "model/resp_record.h"

#include <QtGlobal>

#include <memory>
#include <vector>

namespace quillon {

// Lines are indexed in groups of this many, each group's records packed
// into one block (see record_block.h); the newest group is kept unpacked
// until it is full.
inline constexpr int kRecordGroupShift = 8;
inline constexpr qsizetype kRecordGroupLines = qsizetype(1) << kRecordGroupShift;
// Where the blocks are: pages of this many block addresses, never moved.
inline constexpr int kBlockPageShift = 10;
inline constexpr qsizetype kBlockPageEntries = qsizetype(1) << kBlockPageShift;

// Consecutive records of a snapshot, read in order: one packed block, or the
// unpacked newest lines.
class RecordRun {
public:
    RecordRun() = default;
    RecordRun(const char* block, std::size_t size) : _reader(block), _size(size) {}
    RecordRun(const RespRecord* records, std::size_t size) : _records(records), _size(size) {}

    std::size_t size() const { return _size; }
    RespRecord operator[](std::size_t i) const { return _records ? _records[i] : _reader.at(i); }

private:
    record_block::Reader _reader;
    const RespRecord* _records = nullptr;
    std::size_t _size = 0;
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
    RespRecord record(qsizetype index) const {
        Q_ASSERT(index >= 0 && index < _count);
        if (index >= _packed) {
            return (*_tail)[std::size_t(index - _packed)];
        }
        return record_block::Reader(block(index >> kRecordGroupShift))
            .at(std::size_t(index & (kRecordGroupLines - 1)));
    }

    // The records in runs of consecutive lines, for reading them in order:
    // run k holds the lines from k * kRecordGroupLines on.
    qsizetype runCount() const { return (_count + kRecordGroupLines - 1) >> kRecordGroupShift; }
    RecordRun run(qsizetype k) const {
        const qsizetype first = k * kRecordGroupLines;
        if (first >= _packed) {
            return {_tail->data(), std::size_t(_count - first)};
        }
        return {block(k), std::size_t(kRecordGroupLines)};
    }

private:
    friend class RespStore;

    const char* block(qsizetype group) const {
        return _pages[std::size_t(group >> kBlockPageShift)][group & (kBlockPageEntries - 1)];
    }

    std::shared_ptr<const void> _keep;  // the collection's storage
    std::vector<const char* const*> _pages;
    std::shared_ptr<const std::vector<RespRecord>> _tail;  // lines [_packed, _count)
    qsizetype _packed = 0;
    qsizetype _count = 0;
};

}  // namespace quillon
