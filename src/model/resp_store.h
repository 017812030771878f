#pragma once

#include "model/line_buffer.h"
#include "model/line_ending.h"
#include "model/line_store_file.h"
#include "model/line_store_writer.h"
#include "model/record_block.h"
#include "model/resp_snapshot.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <vector>

namespace quillon {

// The next full-size buffer of a growing collection, allocated and its pages
// touched on a helper thread while the current one fills: zeroing fresh
// memory is most of the cost of storing a fast stream, and the event loop no
// longer waits for it. Requests of any other size are served directly.
class BufferAhead {
public:
    explicit BufferAhead(std::size_t size) : _size(size) {}
    ~BufferAhead();
    BufferAhead(const BufferAhead&) = delete;
    BufferAhead& operator=(const BufferAhead&) = delete;

    // `prepare`: whether to start on the next one; a small collection does
    // not, so the buffer held ready stays a small share of what it holds.
    LineBuffer take(std::size_t size, bool prepare);
    // Bytes held ready.
    std::size_t held() const { return _next.valid() ? _size : 0; }

private:
    std::size_t _size;
    std::future<LineBuffer> _next;
};

// The bytes and index records of a collection's lines. Line bytes are packed
// into large blocks that never move. The records of each group of
// kRecordGroupLines lines are packed into one small block (record_block.h)
// when the group is full and stored with the line bytes, right after the
// group's own; the newest group stays unpacked here until then. So a line
// costs its bytes plus a few bytes of index, and only one address per group
// stays in memory.
// With a store folder, blocks are spans of the collection's file, mapped for
// reading: new bytes gather in a small window in memory and go to the file in
// large sequential writes on the writer's thread (see line_store_writer.h), so
// storing takes no page fault and no write on the event loop; reads of bytes
// still in a window, or being written, are served from it, and flush() writes
// everything out before another thread may read the lines through the
// mapping alone. When the file cannot grow (a full disk, a file-size limit, an
// unwritable folder) the rest go to memory as before, and notice() says so once.
class RespStore {
public:
    using Record = RespRecord;
    static constexpr std::size_t kFirstBlock = 4 * 1024;
    static constexpr std::size_t kMaxBlock = 4 * 1024 * 1024;
    // Full-size buffers held before the next one is prepared ahead.
    static constexpr std::size_t kAheadAfter = 8;
    // On disk: the spans mapped at a time (address space, not memory), the
    // window gathering bytes before they are written, and the steps in which
    // disk space is taken for bytes.
    static constexpr std::size_t kDiskBlock = 64 * 1024 * 1024;
    static constexpr std::size_t kByteWindow = LineStoreWriter::kWindowBytes;
    static constexpr std::size_t kFirstStep = 16 * 1024;
    static constexpr std::size_t kMaxStep = 4 * 1024 * 1024;
    // The most bytes a packed group takes (every field at full width).
    static constexpr std::size_t kMaxPackedBytes =
        record_block::Reader::kHeaderBytes + std::size_t(kRecordGroupLines) * (8 + 8 + 8 + 1);

    // `folder`: the store folder, or empty to keep every line in memory;
    // `problem`: why there is none, when the program meant to have one.
    explicit RespStore(const QString& folder, const QString& problem = {});
    ~RespStore();

    Record record(qsizetype index) const {
        Q_ASSERT(index >= 0 && index < count);
        if (index >= packed) {
            return open[index - packed];
        }
        return record_block::Reader(resolve(block(index >> kRecordGroupShift)))
            .at(std::size_t(index & (kRecordGroupLines - 1)));
    }
    bool isCommand(qsizetype index) const {
        Q_ASSERT(index >= 0 && index < count);
        if (index >= packed) {
            return open[index - packed].isCommand();
        }
        return record_block::Reader(resolve(block(index >> kRecordGroupShift)))
            .isCommand(std::size_t(index & (kRecordGroupLines - 1)));
    }
    // The line's bytes, wherever they are now.
    QByteArrayView bytes(const Record& rec) const { return {resolve(rec.data), rec.length()}; }
    // Whether the line's bytes are still in a window (not yet in the file).
    bool inWindow(const Record& rec) const {
        const auto at = reinterpret_cast<std::uintptr_t>(rec.data);
        return at - pendingBegin < pendingEnd - pendingBegin ||
               at - flyingBegin < flyingEnd - flyingBegin;
    }
    void add(QByteArrayView bytes, LineEnding ending, bool isCommand, qint64 timestampUs);
    // A long line: its bytes are taken from `buffer`, copied to the file when
    // there is one, else its storage is kept as is.
    void addOwn(LineBuffer&& buffer, qsizetype length, LineEnding ending, qint64 timestampUs);
    // Writes what the window holds to the file, so that every line so far can
    // be read through the mapping alone (on any thread).
    void flush();
    // The snapshot's view of the lines so far; call flush() first.
    void fillSnapshot(RespSnapshot& snapshot, std::shared_ptr<const void> keep) const;

    // Reads the pages of lines [first, last) of `store` on a helper thread,
    // so that reading them on the event loop soon after finds them in memory.
    static void prefetch(const std::shared_ptr<const RespStore>& store, qsizetype first,
                         qsizetype last);
    // Lets go of `store` on the helper thread: giving back a large file's
    // space and mappings is slow.
    static void release(std::shared_ptr<RespStore>&& store);
    void dropCache() const;
    std::size_t memoryUsage() const;
    std::uint64_t diskBytes() const { return file ? file->fileBytes() : 0; }
    // Bytes of the lines' index: packed groups, the newest unpacked one and
    // the addresses of the groups.
    std::uint64_t indexBytes() const {
        return packedBytes + sizeof(open) + pages.size() * sizeof(const char*) * kBlockPageEntries;
    }

    std::vector<quint32> commands;  // indices of the sent commands, ascending
    qsizetype count = 0;
    bool hasList = false;
    quint64 generation = 0;
    qsizetype memoryLines = 0;  // lines whose bytes went to memory after the file failed
    QString notice;             // set once when the file fails; taken by the collection

private:
    // Where `at` can be read now: in a window while it is not yet written.
    const char* resolve(const char* at) const {
        const auto p = reinterpret_cast<std::uintptr_t>(at);
        if (p - pendingBegin < pendingEnd - pendingBegin) [[unlikely]] {
            return byteWindow + (p - pendingBegin);
        }
        if (p - flyingBegin < flyingEnd - flyingBegin) [[unlikely]] {
            return flyingBytes + (p - flyingBegin);
        }
        if (p - newerBegin < newerEnd - newerBegin) [[unlikely]] {
            return newerBytes + (p - newerBegin);
        }
        if (p - olderBegin < olderEnd - olderBegin) [[unlikely]] {
            return olderBytes + (p - olderBegin);
        }
        return at;
    }
    const char* block(qsizetype group) const {
        return pages[std::size_t(group >> kBlockPageShift)][group & (kBlockPageEntries - 1)];
    }
    LineBuffer newBuffer(std::size_t size, BufferAhead& ahead, bool prepare);
    char* allocateBlock(std::size_t size);
    const char* storeBytes(QByteArrayView bytes);
    const char* storeOnDisk(QByteArrayView bytes);
    void packGroup();
    void submitBytes();
    void settleBytes();
    void giveBackWritten();
    void noteFailure();
    void addRecord(const char* data, qsizetype length, LineEnding ending, bool isCommand,
                   qint64 timestampUs);
    bool diskUsable() const { return file && !file->failed(); }

    std::unique_ptr<LineStoreFile> file;
    BufferAhead blockAhead{kMaxBlock};
    std::vector<LineBuffer> blocks;
    std::size_t blockBytes = 0;
    std::size_t memoryBytes = 0;  // of blocks held in memory
    std::size_t lastBlockSize = 0;
    char* cursor = nullptr;
    std::size_t left = 0;
    bool lastOnDisk = false;  // where the bytes of the line just stored went
    bool noticeGiven = false;

    // Packed groups: where each one's block is, and the lines before `packed`.
    std::vector<std::unique_ptr<const char*[]>> pages;
    qsizetype packed = 0;
    std::uint64_t packedBytes = 0;
    // Groups whose blocks (and so their lines' bytes) are in the file or in
    // memory, readable on any thread; and those in the window being written.
    qsizetype groupsReadable = 0;
    qsizetype groupsFlying = 0;
    Record open[kRecordGroupLines];  // lines [packed, count)

    // The block of the file being filled: its mapping, where it starts in
    // the file, and how much of it is used, has disk space and is written.
    char* diskBase = nullptr;
    std::uint64_t diskOffset = 0;
    std::size_t diskSize = 0;
    std::size_t diskUsed = 0;
    std::size_t diskAllocated = 0;
    std::size_t diskWritten = 0;
    // Bytes [diskWritten, diskUsed) of that block are in byteWindow; these
    // are their addresses in the mapping. The window handed to the writer
    // before it is read until it is known written.
    std::uintptr_t pendingBegin = 0;
    std::uintptr_t pendingEnd = 0;
    char* byteWindow = nullptr;
    std::shared_ptr<LineStoreWriter::Job> bytesJob;
    std::uintptr_t flyingBegin = 0;
    std::uintptr_t flyingEnd = 0;
    char* flyingBytes = nullptr;
    // The last two windows written, kept as they were: the newest lines,
    // read most, are served from memory even when the page cache dropped them.
    std::uintptr_t newerBegin = 0;
    std::uintptr_t newerEnd = 0;
    char* newerBytes = nullptr;
    std::uintptr_t olderBegin = 0;
    std::uintptr_t olderEnd = 0;
    char* olderBytes = nullptr;
};

}  // namespace quillon
