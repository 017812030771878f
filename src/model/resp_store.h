#pragma once

#include "model/line_buffer.h"
#include "model/line_ending.h"
#include "model/line_store_file.h"
#include "model/resp_snapshot.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <future>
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
    // The same with regions of `file`: empty once the file failed.
    LineBuffer takeRegion(LineStoreFile& file, std::size_t size, bool prepare);
    // Bytes held ready.
    std::size_t held() const { return _next.valid() ? _size : 0; }

private:
    std::size_t _size;
    std::future<LineBuffer> _next;
    std::future<LineStoreFile::Made> _nextRegion;
};

// The bytes and index records of a collection's lines. Line bytes are packed
// into large blocks that never move, and the per-line records sit in
// fixed-size chunks carved from growing slabs, so a line costs its bytes plus
// one record and capacity slack stays bounded by one block and one slab.
// Blocks and slabs are regions of the collection's file in the store folder
// when there is one, so they live in the page cache, not in the program's own
// memory; when the file cannot grow (a full disk, a file-size limit, an
// unwritable folder) the rest go to memory as before, and notice() says so once.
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

    // `folder`: the store folder, or empty to keep every line in memory;
    // `problem`: why there is none, when the program meant to have one.
    explicit RespStore(const QString& folder, const QString& problem = {});

    const Record& record(qsizetype index) const {
        Q_ASSERT(index >= 0 && index < count);
        return chunks[std::size_t(index >> kChunkShift)][index & (kChunkRecords - 1)];
    }
    void add(QByteArrayView bytes, LineEnding ending, bool isCommand, qint64 timestampUs);
    // A long line: its bytes are taken from `buffer`, copied to the file when
    // there is one, else its storage is kept as is.
    void addOwn(LineBuffer&& buffer, qsizetype length, LineEnding ending, qint64 timestampUs);

    // Reads the pages of lines [first, last) of `store` on a helper thread,
    // so that reading them on the event loop soon after finds them in memory.
    static void prefetch(const std::shared_ptr<const RespStore>& store, qsizetype first,
                         qsizetype last);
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
    char* allocateBlock(std::size_t size, bool* onDisk);
    void addChunk();
    const char* storeBytes(QByteArrayView bytes);
    void addRecord(const char* data, qsizetype length, LineEnding ending, bool isCommand,
                   qint64 timestampUs);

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
    bool cursorOnDisk = false;
    bool lastOnDisk = false;  // where the bytes of the line just stored went
    bool noticeGiven = false;
};

}  // namespace quillon
