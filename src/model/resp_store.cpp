#include "model/resp_store.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#if defined(__linux__)
#include <sys/mman.h>
#define QUILLON_STORE_ADVICE 1
#else
#define MADV_DONTNEED 0
#endif

namespace quillon {

namespace {
constexpr std::uintptr_t kPage = 4096;

// Applies `advice` to the whole pages covering [from, to).
void advise(const char* from, const char* to, int advice) {
#ifdef QUILLON_STORE_ADVICE
    if (!from || to <= from) {
        return;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(from) & ~(kPage - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(to);
    madvise(reinterpret_cast<void*>(start), end - start, advice);
#else
    Q_UNUSED(from);
    Q_UNUSED(to);
    Q_UNUSED(advice);
#endif
}
}  // namespace

// ---- BufferAhead ----

BufferAhead::~BufferAhead() = default;

LineBuffer BufferAhead::take(std::size_t size, bool prepare) {
    LineBuffer buffer;
    if (size != _size || (!prepare && !_next.valid())) {
        buffer.reserveExact(size);
        return buffer;
    }
    if (_next.valid() && _next.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        // The helper is behind (a busy machine): never wait for it here.
        buffer.reserveExact(size);
        return buffer;
    }
    if (_next.valid()) {
        buffer = _next.get();
    } else {
        buffer.reserveExact(size);
    }
    _next = std::async(std::launch::async, [size] {
        LineBuffer next;
        next.reserveExact(size);
        next.prefault();
        return next;
    });
    return buffer;
}

LineBuffer BufferAhead::takeRegion(LineStoreFile& file, std::size_t size, bool prepare) {
    LineBuffer out;
    if (size == _size && _nextRegion.valid() &&
        _nextRegion.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        LineStoreFile::Made made = _nextRegion.get();
        if (!made.error.isEmpty()) {
            file.markFailed(made.error);
            return {};
        }
        out = std::move(made.buffer);
    }
    if (out.capacity() == 0) {
        // None ready (or another size): made here, never waited for.
        out = file.region(size);
        if (out.capacity() == 0) {
            return {};
        }
    }
    if (prepare && size == _size && !_nextRegion.valid()) {
        // The next one's space, mapping and pages on a helper thread: the
        // page faults of a fresh region are most of the cost of storing.
        const LineStoreFile::Reserved place = file.reserve(size);
        if (place.size != 0) {
            _nextRegion = std::async(std::launch::async, [&file, place] {
                LineStoreFile::Made made = file.mapAt(place);
                if (made.error.isEmpty()) {
                    made.buffer.prefault();
                }
                return made;
            });
        }
    }
    return out;
}

// ---- RespStore ----

RespStore::RespStore(const QString& folder, const QString& problem) {
    if (!folder.isEmpty() || !problem.isEmpty()) {
        file = std::make_unique<LineStoreFile>(folder, problem);
    }
}

LineBuffer RespStore::newBuffer(std::size_t size, BufferAhead& ahead, bool prepare) {
    if (file && !file->failed()) {
        // Full-size regions are made ahead from the first: they cost disk, not memory.
        LineBuffer region = ahead.takeRegion(*file, size, true);
        if (region.capacity() != 0) {
            return region;
        }
    }
    if (file && !noticeGiven) {
        noticeGiven = true;
        notice = QStringLiteral(
                     "Received lines can no longer be kept on disk (%1); from now on they are "
                     "held in memory.")
                     .arg(file->error());
    }
    LineBuffer buffer = ahead.take(size, prepare);
    memoryBytes += buffer.capacity();
    return buffer;
}

char* RespStore::allocateBlock(std::size_t size, bool* onDisk) {
    LineBuffer block = newBuffer(size, blockAhead, blockBytes >= kAheadAfter * kMaxBlock);
    *onDisk = block.isFixed();
    blockBytes += block.capacity();
    blocks.push_back(std::move(block));
    return const_cast<char*>(blocks.back().data());
}

// Slabs grow with the list from one chunk up to kMaxSlabChunks, so a short
// list stays small.
void RespStore::addChunk() {
    if (slabChunksLeft == 0) {
        const std::size_t slabChunks =
            slabs.empty() ? 1 : std::min(kMaxSlabChunks, 2 * slabBytes / kChunkBytes);
        LineBuffer slab = newBuffer(slabChunks * kChunkBytes, slabAhead,
                                    slabBytes >= kAheadAfter * kMaxSlabChunks * kChunkBytes);
        slabBytes += slab.capacity();
        slabs.push_back(std::move(slab));
        slabChunksLeft = slabChunks;
    }
    const LineBuffer& slab = slabs.back();
    const std::size_t used = slab.capacity() / kChunkBytes - slabChunksLeft;
    // Records are plain data: the slab's bytes serve as their storage.
    chunks.push_back(reinterpret_cast<Record*>(const_cast<char*>(slab.data())) +
                     used * std::size_t(kChunkRecords));
    --slabChunksLeft;
}

const char* RespStore::storeBytes(QByteArrayView bytes) {
    const auto length = std::size_t(bytes.size());
    if (length == 0) {
        lastOnDisk = file && !file->failed();
        return nullptr;
    }
    if (length > left) {
        // Blocks grow up to kMaxBlock; a line longer than a quarter of that gets
        // a block of its own, so every shared block ends at least three quarters full.
        if (length > kMaxBlock / 4) {
            char* own = allocateBlock(length, &lastOnDisk);
            std::memcpy(own, bytes.data(), length);
            return own;
        }
        std::size_t size = std::min(kMaxBlock, std::max(kFirstBlock, lastBlockSize * 2));
        while (size < length) {
            size *= 2;
        }
        cursor = allocateBlock(size, &cursorOnDisk);
        left = blocks.back().capacity();
        lastBlockSize = size;
    }
    char* dst = cursor;
    std::memcpy(dst, bytes.data(), length);
    cursor += length;
    left -= length;
    lastOnDisk = cursorOnDisk;
    return dst;
}

void RespStore::addRecord(const char* data, qsizetype length, LineEnding ending, bool isCommand,
                          qint64 timestampUs) {
    if (std::size_t(count >> kChunkShift) == chunks.size()) {
        addChunk();
    }
    Record& rec = chunks[std::size_t(count >> kChunkShift)][count & (kChunkRecords - 1)];
    rec.data = data;
    rec.timestampUs = timestampUs;
    rec.lengthAndFlags = (quint64(length) & Record::kLengthMask) |
                         (quint64(static_cast<int>(ending)) << Record::kFlagShift) |
                         (quint64(isCommand ? 1 : 0) << (Record::kFlagShift + 2));
    if (isCommand) {
        commands.push_back(static_cast<quint32>(count));
    }
    if (file && !lastOnDisk) {
        ++memoryLines;
    }
    ++count;
    hasList = true;
}

void RespStore::add(QByteArrayView bytes, LineEnding ending, bool isCommand, qint64 timestampUs) {
    addRecord(storeBytes(bytes), bytes.size(), ending, isCommand, timestampUs);
}

void RespStore::addOwn(LineBuffer&& buffer, qsizetype length, LineEnding ending,
                       qint64 timestampUs) {
    LineBuffer taken = std::move(buffer);
    if (std::size_t(length) <= kMaxBlock / 4 || (file && !file->failed())) {
        // On disk the bytes are copied once more, so memory stays flat.
        add(taken.view().first(length), ending, false, timestampUs);
        return;
    }
    taken.shrinkToFit();
    const char* data = taken.data();
    blockBytes += taken.capacity();
    memoryBytes += taken.capacity();
    blocks.push_back(std::move(taken));
    lastOnDisk = false;
    addRecord(data, length, ending, false, timestampUs);
}

namespace {

// Reads stored pages on a thread of its own, so that the page faults of a
// cold read are taken there and not on the event loop. Only the newest few
// requests are kept: older ones are for screens already left.
class Prefetcher {
public:
    struct Job {
        std::shared_ptr<const RespStore> keep;
        std::vector<const RespRecord*> chunks;  // those of lines [first, last)
        qsizetype first = 0;
        qsizetype last = 0;
    };

    static Prefetcher& instance() {
        static Prefetcher p;
        return p;
    }
    void post(Job job) {
        {
            std::lock_guard lock(_mutex);
            if (_jobs.size() >= kMaxJobs) {
                _jobs.pop_front();
            }
            _jobs.push_back(std::move(job));
            if (!_thread.joinable()) {
                _thread = std::thread([this] { run(); });
            }
        }
        _wake.notify_one();
    }
    ~Prefetcher() {
        {
            std::lock_guard lock(_mutex);
            _stop = true;
        }
        _wake.notify_one();
        if (_thread.joinable()) {
            _thread.join();
        }
    }

private:
    static constexpr std::size_t kMaxJobs = 4;

    void run() {
        std::unique_lock lock(_mutex);
        for (;;) {
            _wake.wait(lock, [this] { return _stop || !_jobs.empty(); });
            if (_stop) {
                return;
            }
            Job job = std::move(_jobs.back());
            _jobs.pop_back();
            lock.unlock();
            touch(job);
            job = {};
            lock.lock();
        }
    }
    static void touch(const Job& job) {
        const qsizetype base = (job.first >> RespStore::kChunkShift) << RespStore::kChunkShift;
        std::uintptr_t lastPage = 0;
        unsigned sum = 0;
        const auto read = [&](const char* p) {
            const auto page = reinterpret_cast<std::uintptr_t>(p) & ~(kPage - 1);
            if (page != lastPage) {
                lastPage = page;
                sum += *reinterpret_cast<const volatile unsigned char*>(p);
            }
        };
        for (qsizetype i = job.first; i < job.last; ++i) {
            const qsizetype k = (i - base) >> RespStore::kChunkShift;
            const RespRecord& rec = job.chunks[std::size_t(k)][i & (RespStore::kChunkRecords - 1)];
            const char* data = rec.data;
            const qsizetype length = rec.length();
            for (qsizetype at = 0; at < length; at += qsizetype(kPage)) {
                read(data + at);
            }
            if (length > 0) {
                read(data + length - 1);
            }
        }
        g_sink.fetch_add(sum, std::memory_order_relaxed);
    }

    static inline std::atomic<unsigned> g_sink{0};
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    std::thread _thread;
    bool _stop = false;
};

}  // namespace

void RespStore::prefetch(const std::shared_ptr<const RespStore>& store, qsizetype first,
                         qsizetype last) {
    first = std::max<qsizetype>(first, 0);
    last = std::min(last, store->count);
    if (first >= last || !store->file) {
        return;  // lines in memory are always at hand
    }
    // A few rows of a sparse filter can span millions of lines: reading all of
    // them ahead would cost more than the few it serves.
    constexpr qsizetype kMaxAhead = 1 << 17;
    if (last - first > kMaxAhead) {
        return;
    }
    Prefetcher::Job job;
    job.keep = store;
    job.first = first;
    job.last = last;
    for (qsizetype k = first >> kChunkShift; k <= (last - 1) >> kChunkShift; ++k) {
        job.chunks.push_back(store->chunks[std::size_t(k)]);
    }
    Prefetcher::instance().post(std::move(job));
}

void RespStore::dropCache() const {
    if (!file) {
        return;
    }
    // Pages still mapped here would stay in the cache.
    for (const auto* list : {&blocks, &slabs}) {
        for (const LineBuffer& buffer : *list) {
            if (buffer.isFixed()) {
                advise(buffer.data(), buffer.data() + buffer.capacity(), MADV_DONTNEED);
            }
        }
    }
    file->dropCache();
}

std::size_t RespStore::memoryUsage() const {
    return sizeof(RespStore) + memoryBytes + blockAhead.held() + slabAhead.held() +
           chunks.capacity() * sizeof(void*) + commands.capacity() * sizeof(quint32) +
           (blocks.capacity() + slabs.capacity()) * sizeof(LineBuffer);
}

}  // namespace quillon
