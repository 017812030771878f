#pragma once

#include "model/line_buffer.h"
#include "model/line_ending.h"
#include "model/line_store_file.h"
#include "model/line_store_writer.h"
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
// into large blocks that never move, and the per-line records sit in
// fixed-size chunks carved from growing slabs, so a line costs its bytes plus
// one record and capacity slack stays bounded by one block and one slab.
// With a store folder, blocks and slabs are spans of the collection's file,
// mapped for reading: new bytes and records gather in two small windows in
// memory and go to the file in large sequential writes on the writer's thread
// (see line_store_writer.h), so storing takes no page fault and no write on
// the event loop; reads of lines still in a window, or being written, are
// served from it, and flush() writes everything out before another thread may
// read the lines through their records alone. When the file
// cannot grow (a full disk, a file-size limit, an unwritable folder) the rest
// go to memory as before, and notice() says so once.
class RespStore {
public:
    using Record = RespRecord;
    static constexpr int kChunkShift = 12;
    static constexpr qsizetype kChunkRecords = qsizetype(1) << kChunkShift;
    static constexpr std::size_t kChunkBytes = sizeof(Record) * std::size_t(kChunkRecords);
    static constexpr std::size_t kMaxSlabChunks = 64;  // 6 MiB
    static constexpr std::size_t kFirstBlock = 4 * 1024;
    static constexpr std::size_t kMaxBlock = 4 * 1024 * 1024;
    // Full-size buffers held before the next one is prepared ahead.
    static constexpr std::size_t kAheadAfter = 8;
    // On disk: the spans mapped at a time (address space, not memory), the
    // windows gathering bytes and records before they are written, and the
    // steps in which disk space is taken for bytes.
    static constexpr std::size_t kDiskBlock = 64 * 1024 * 1024;
    static constexpr std::size_t kDiskSlabChunks = 512;  // 48 MiB
    static constexpr std::size_t kByteWindow = LineStoreWriter::kWindowBytes;
    static constexpr qsizetype kRecordWindow = kChunkRecords;  // one chunk
    static_assert(kChunkBytes <= LineStoreWriter::kWindowBytes);
    static constexpr std::size_t kFirstStep = 16 * 1024;
    static constexpr std::size_t kMaxStep = 4 * 1024 * 1024;

    // `folder`: the store folder, or empty to keep every line in memory;
    // `problem`: why there is none, when the program meant to have one.
    explicit RespStore(const QString& folder, const QString& problem = {});
    ~RespStore();

    const Record& record(qsizetype index) const {
        Q_ASSERT(index >= 0 && index < count);
        if (index >= windowFrom) [[unlikely]] {
            if (index >= recordsPendingFrom) {
                return recordWindow[index - recordsPendingFrom];
            }
            return windowRecord(index);
        }
        return chunks[std::size_t(index >> kChunkShift)][index & (kChunkRecords - 1)];
    }
    // The line's bytes, wherever they are now.
    QByteArrayView bytes(const Record& rec) const {
        const auto at = reinterpret_cast<std::uintptr_t>(rec.data);
        if (at - pendingBegin < pendingEnd - pendingBegin) [[unlikely]] {
            return {byteWindow + (at - pendingBegin), rec.length()};
        }
        if (at - flyingBegin < flyingEnd - flyingBegin) [[unlikely]] {
            return {flyingBytes + (at - flyingBegin), rec.length()};
        }
        return rec.bytes();
    }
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
    // Writes what the windows hold to the file, so that every line so far can
    // be read through the records and their pointers alone (on any thread).
    void flush();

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

    std::vector<Record*> chunks;
    std::vector<quint32> commands;  // indices of the sent commands, ascending
    qsizetype count = 0;
    bool hasList = false;
    quint64 generation = 0;
    qsizetype memoryLines = 0;  // lines whose bytes went to memory after the file failed
    QString notice;             // set once when the file fails; taken by the collection

private:
    LineBuffer newBuffer(std::size_t size, BufferAhead& ahead, bool prepare);
    char* allocateBlock(std::size_t size);
    void addChunk();
    bool addDiskChunk();
    const char* storeBytes(QByteArrayView bytes);
    const char* storeOnDisk(QByteArrayView bytes);
    const Record& windowRecord(qsizetype index) const;
    void submitBytes();
    void settleBytes();
    void submitRecords();
    void settleRecords();
    void updateWindowFrom();
    void noteFailure();
    void addRecord(const char* data, qsizetype length, LineEnding ending, bool isCommand,
                   qint64 timestampUs);
    bool diskUsable() const { return file && !file->failed(); }

    std::unique_ptr<LineStoreFile> file;
    BufferAhead blockAhead{kMaxBlock};
    BufferAhead slabAhead{kMaxSlabChunks * kChunkBytes};
    std::vector<LineBuffer> slabs;
    std::size_t slabBytes = 0;
    std::size_t slabChunksLeft = 0;
    std::vector<LineBuffer> blocks;
    std::size_t blockBytes = 0;
    std::size_t memoryBytes = 0;  // of blocks and slabs held in memory
    std::size_t lastBlockSize = 0;
    char* cursor = nullptr;
    std::size_t left = 0;
    bool lastOnDisk = false;  // where the bytes of the line just stored went
    bool noticeGiven = false;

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

    // The slab of the file chunks are taken from, and the chunk being filled.
    char* diskSlabBase = nullptr;
    std::uint64_t diskSlabOffset = 0;
    std::size_t diskSlabChunksLeft = 0;
    std::size_t diskSlabAllocated = 0;  // chunks of it with disk space
    std::uint64_t chunkOffset = 0;
    bool chunkOnDisk = false;
    // Records from this index on are in recordWindow, not yet handed to the
    // writer; those of [flyingFrom, flyingTo) in flyingRecords, being written.
    qsizetype recordsPendingFrom = std::numeric_limits<qsizetype>::max();
    Record* recordWindow = nullptr;
    std::shared_ptr<LineStoreWriter::Job> recordsJob;
    qsizetype flyingFrom = 0;
    qsizetype flyingTo = 0;
    Record* flyingRecords = nullptr;
    Record* flyingHome = nullptr;  // where they go in the mapping
    // The first record not read through `chunks`.
    qsizetype windowFrom = std::numeric_limits<qsizetype>::max();
};

}  // namespace quillon
