#include "model/resp_store.h"

#include "core/thread_name.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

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

// ---- RespStore ----

RespStore::RespStore(const QString& folder, const QString& problem) {
    if (!folder.isEmpty() || !problem.isEmpty()) {
        file = std::make_unique<LineStoreFile>(folder, problem);
    }
}

RespStore::~RespStore() {
    // The writer may still be reading the window handed to it.
    settleBytes();
    LineStoreWriter::instance().giveBack(byteWindow);
    giveBackWritten();
}

void RespStore::noteFailure() {
    if (file && !noticeGiven) {
        noticeGiven = true;
        notice = QStringLiteral(
                     "Received lines can no longer be kept on disk (%1); from now on they are "
                     "held in memory.")
                     .arg(file->error());
    }
}

LineBuffer RespStore::newBuffer(std::size_t size, BufferAhead& ahead, bool prepare) {
    noteFailure();
    LineBuffer buffer = ahead.take(size, prepare);
    memoryBytes += buffer.capacity();
    return buffer;
}

char* RespStore::allocateBlock(std::size_t size) {
    LineBuffer block = newBuffer(size, blockAhead, blockBytes >= kAheadAfter * kMaxBlock);
    blockBytes += block.capacity();
    blocks.push_back(std::move(block));
    return const_cast<char*>(blocks.back().data());
}

// Packs the full newest group and stores its block after the group's bytes,
// so the next group's lines follow each other again.
void RespStore::packGroup() {
    char packedGroup[kMaxPackedBytes];
    const std::size_t size =
        record_block::encode({open, std::size_t(kRecordGroupLines)}, packedGroup);
    const bool lineOnDisk = lastOnDisk;
    const char* at = storeBytes({packedGroup, qsizetype(size)});
    packedBytes += size;
    lastOnDisk = lineOnDisk;
    const qsizetype group = packed >> kRecordGroupShift;
    if ((group & (kBlockPageEntries - 1)) == 0) {
        pages.push_back(std::make_unique<const char*[]>(std::size_t(kBlockPageEntries)));
    }
    pages.back()[group & (kBlockPageEntries - 1)] = at;
    packed += kRecordGroupLines;
    if (pendingBegin == pendingEnd && !bytesJob) {
        groupsReadable = group + 1;  // nothing waits to be written
    }
}

// Hands the bytes gathered in the window to the writer.
void RespStore::submitBytes() {
    if (diskWritten < diskUsed) {
        settleBytes();
        const std::size_t size = diskUsed - diskWritten;
        if (file->failed()) {
            // Their space is taken: keep them through the mapping instead.
            std::memcpy(diskBase + diskWritten, byteWindow, size);
            groupsReadable = packed >> kRecordGroupShift;
        } else {
            bytesJob = std::make_shared<LineStoreWriter::Job>();
            bytesJob->fd = file->fd();
            bytesJob->offset = diskOffset + diskWritten;
            bytesJob->data = byteWindow;
            bytesJob->size = size;
            flyingBytes = byteWindow;
            flyingBegin = pendingBegin;
            flyingEnd = pendingEnd;
            groupsFlying = packed >> kRecordGroupShift;
            LineStoreWriter::instance().post(bytesJob);
            byteWindow = LineStoreWriter::instance().takeWindow();
        }
        diskWritten = diskUsed;
    }
    pendingBegin = pendingEnd = 0;
}

// Waits for the bytes handed to the writer to be written.
void RespStore::settleBytes() {
    if (!bytesJob) {
        return;
    }
    LineStoreWriter::instance().wait(*bytesJob);
    if (bytesJob->error != 0) {
        std::memcpy(reinterpret_cast<char*>(flyingBegin), flyingBytes, bytesJob->size);
        file->writeFailed(bytesJob->error);
    }
    bytesJob.reset();
    groupsReadable = std::max(groupsReadable, groupsFlying);
    // The newest bytes written stay readable from memory, so the first
    // screen of a view or a filter never waits for the disk for them.
    LineStoreWriter::instance().giveBack(olderBytes);
    olderBytes = std::exchange(newerBytes, flyingBytes);
    olderBegin = std::exchange(newerBegin, flyingBegin);
    olderEnd = std::exchange(newerEnd, flyingEnd);
    flyingBytes = nullptr;
    flyingBegin = flyingEnd = 0;
}

void RespStore::giveBackWritten() {
    LineStoreWriter::instance().giveBack(std::exchange(newerBytes, nullptr));
    LineStoreWriter::instance().giveBack(std::exchange(olderBytes, nullptr));
    newerBegin = newerEnd = olderBegin = olderEnd = 0;
}

void RespStore::flush() {
    submitBytes();
    settleBytes();
    if (pendingBegin == pendingEnd) {
        groupsReadable = packed >> kRecordGroupShift;
    }
}

void RespStore::fillSnapshot(RespSnapshot& snapshot, std::shared_ptr<const void> keep) const {
    snapshot._keep = std::move(keep);
    snapshot._count = count;
    snapshot._packed = packed;
    snapshot._pages.reserve(pages.size());
    for (const auto& page : pages) {
        snapshot._pages.push_back(page.get());
    }
    if (count > packed) {
        snapshot._tail = std::make_shared<const std::vector<Record>>(open, open + (count - packed));
    }
}

const char* RespStore::storeOnDisk(QByteArrayView bytes) {
    const auto length = std::size_t(bytes.size());
    if (length > diskSize - diskUsed) {
        submitBytes();
        LineStoreFile::Span span = file->span(std::max(kDiskBlock, length));
        if (span.mapping.capacity() == 0) {
            return nullptr;
        }
        diskBase = const_cast<char*>(span.mapping.data());
        diskOffset = span.offset;
        diskSize = span.mapping.capacity();
        diskUsed = diskAllocated = diskWritten = 0;
        blocks.push_back(std::move(span.mapping));
    }
    if (diskUsed + length > diskAllocated) {
        // Disk space in growing steps, so a short list takes little.
        const std::size_t step = std::clamp(diskAllocated, kFirstStep, kMaxStep);
        const std::size_t upTo =
            std::min(diskSize, std::max(diskUsed + length, diskAllocated + step));
        if (!file->allocate(diskOffset + diskAllocated, upTo - diskAllocated)) {
            return nullptr;
        }
        diskAllocated = upTo;
    }
    char* dst = diskBase + diskUsed;
    if (length > kByteWindow) {
        submitBytes();
        if (!file->write(diskOffset + diskUsed, bytes.data(), length)) {
            return nullptr;
        }
        diskUsed += length;
        diskWritten = diskUsed;
        return dst;
    }
    if (diskUsed - diskWritten + length > kByteWindow) {
        submitBytes();
        if (file->failed()) {
            return nullptr;
        }
    }
    if (!byteWindow) {
        byteWindow = LineStoreWriter::instance().takeWindow();
    }
    if (diskWritten == diskUsed) {
        pendingBegin = reinterpret_cast<std::uintptr_t>(dst);
    }
    std::memcpy(byteWindow + (diskUsed - diskWritten), bytes.data(), length);
    diskUsed += length;
    pendingEnd = reinterpret_cast<std::uintptr_t>(diskBase + diskUsed);
    return dst;
}

const char* RespStore::storeBytes(QByteArrayView bytes) {
    const auto length = std::size_t(bytes.size());
    // Most lines: into the window, their disk space already taken.
    if (byteWindow && length != 0 && diskUsed + length <= diskAllocated &&
        diskUsed - diskWritten + length <= kByteWindow && diskUsable()) [[likely]] {
        char* dst = diskBase + diskUsed;
        if (diskWritten == diskUsed) {
            pendingBegin = reinterpret_cast<std::uintptr_t>(dst);
        }
        std::memcpy(byteWindow + (diskUsed - diskWritten), bytes.data(), length);
        diskUsed += length;
        pendingEnd = reinterpret_cast<std::uintptr_t>(diskBase + diskUsed);
        lastOnDisk = true;
        return dst;
    }
    if (length == 0) {
        lastOnDisk = diskUsable();
        return nullptr;
    }
    if (diskUsable()) {
        if (const char* stored = storeOnDisk(bytes)) {
            lastOnDisk = true;
            return stored;
        }
    }
    lastOnDisk = false;
    if (length > left) {
        // Blocks grow up to kMaxBlock; a line longer than a quarter of that gets
        // a block of its own, so every shared block ends at least three quarters full.
        if (length > kMaxBlock / 4) {
            char* own = allocateBlock(length);
            std::memcpy(own, bytes.data(), length);
            return own;
        }
        std::size_t size = std::min(kMaxBlock, std::max(kFirstBlock, lastBlockSize * 2));
        while (size < length) {
            size *= 2;
        }
        cursor = allocateBlock(size);
        left = blocks.back().capacity();
        lastBlockSize = size;
    }
    char* dst = cursor;
    std::memcpy(dst, bytes.data(), length);
    cursor += length;
    left -= length;
    return dst;
}

void RespStore::addRecord(const char* data, qsizetype length, LineEnding ending, bool isCommand,
                          qint64 timestampUs) {
    Record& rec = open[count - packed];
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
    if (count - packed == kRecordGroupLines) {
        packGroup();
    }
}

void RespStore::add(QByteArrayView bytes, LineEnding ending, bool isCommand, qint64 timestampUs) {
    addRecord(storeBytes(bytes), bytes.size(), ending, isCommand, timestampUs);
}

void RespStore::addOwn(LineBuffer&& buffer, qsizetype length, LineEnding ending,
                       qint64 timestampUs) {
    LineBuffer taken = std::move(buffer);
    if (std::size_t(length) <= kMaxBlock / 4 || diskUsable()) {
        // On disk the bytes are copied once more, so memory stays flat.
        add(taken.view().first(length), ending, false, timestampUs);
        return;
    }
    noteFailure();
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
        std::vector<const char*> groups;  // the packed groups of lines [first, last)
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
            start();
        }
        _wake.notify_one();
    }
    void drop(std::shared_ptr<RespStore>&& store) {
        {
            std::lock_guard lock(_mutex);
            _drops.push_back(std::move(store));
            start();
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

    void start() {
        if (!_thread.joinable()) {
            _thread = std::thread([this] {
                nameThisThread("store prefetch");
                run();
            });
        }
    }
    void run() {
        std::unique_lock lock(_mutex);
        for (;;) {
            _wake.wait(lock, [this] { return _stop || !_jobs.empty() || !_drops.empty(); });
            if (_stop) {
                return;
            }
            if (!_drops.empty()) {
                std::vector<std::shared_ptr<RespStore>> drops = std::move(_drops);
                _drops.clear();
                lock.unlock();
                drops.clear();
                lock.lock();
                continue;
            }
            Job job = std::move(_jobs.back());
            _jobs.pop_back();
            lock.unlock();
            touch(job);
            job = {};
            lock.lock();
        }
    }
    // Asks for every page of the job at once, so the disk serves them
    // together instead of one fault after another, then reads them newest
    // first: a filter scans backwards from the newest line, and views read
    // near the newest most.
    static void touch(const Job& job) {
        const qsizetype base = (job.first >> kRecordGroupShift) << kRecordGroupShift;
        std::uintptr_t lastPage = 0;
        unsigned sum = 0;
        const auto read = [&](const char* p) {
            const auto page = reinterpret_cast<std::uintptr_t>(p) & ~(kPage - 1);
            if (page != lastPage) {
                lastPage = page;
                sum += *reinterpret_cast<const volatile unsigned char*>(p);
            }
        };
        const auto groupOf = [&](qsizetype i) {
            return std::size_t((i - base) >> kRecordGroupShift);
        };
        askAhead(job, groupOf);
        record_block::Reader group;
        std::size_t groupIndex = ~std::size_t(0);
        for (qsizetype i = job.last - 1; i >= job.first; --i) {
            if (const std::size_t k = groupOf(i); k != groupIndex) {
                groupIndex = k;
                group = record_block::Reader(job.groups[k]);
            }
            const RespRecord rec = group.at(std::size_t(i & (kRecordGroupLines - 1)));
            const char* data = rec.data;
            const qsizetype length = rec.length();
            if (length > 0) {
                read(data + length - 1);
            }
            for (qsizetype at = ((length - 1) / qsizetype(kPage)) * qsizetype(kPage); at >= 0;
                 at -= qsizetype(kPage)) {
                read(data + at);
            }
        }
        g_sink.fetch_add(sum, std::memory_order_relaxed);
    }

    // One readahead request for each stretch of the file the job's groups
    // cover (their bytes and packed records lie together), newest first.
    template <typename GroupOf>
    static void askAhead(const Job& job, GroupOf groupOf) {
#ifdef QUILLON_STORE_ADVICE
        // A stretch wider than this holds a long line: reading it is left to the reads.
        constexpr std::uintptr_t kMaxStretch = 8 * 1024 * 1024;
        std::uintptr_t low = 0;
        std::uintptr_t high = 0;
        const auto ask = [&] {
            if (high > low && high - low <= kMaxStretch) {
                advise(reinterpret_cast<const char*>(low), reinterpret_cast<const char*>(high),
                       MADV_WILLNEED);
            }
        };
        bool have = false;
        for (std::size_t k = groupOf(job.last - 1) + 1; k-- > groupOf(job.first);) {
            const record_block::Reader group(job.groups[k]);
            auto from = reinterpret_cast<std::uintptr_t>(job.groups[k]);
            std::uintptr_t to = from + group.size();
            for (std::size_t i = 0; i < group.count(); ++i) {
                const RespRecord rec = group.at(i);
                if (rec.length() > 0) {
                    const auto at = reinterpret_cast<std::uintptr_t>(rec.data);
                    from = std::min(from, at);
                    to = std::max(to, at + std::uintptr_t(rec.length()));
                }
            }
            if (have) {
                const std::uintptr_t joinedLow = std::min(low, from);
                const std::uintptr_t joinedHigh = std::max(high, to);
                if (from <= high + kPage && to + kPage >= low &&
                    joinedHigh - joinedLow <= kMaxStretch) {
                    low = joinedLow;
                    high = joinedHigh;
                    continue;
                }
                ask();
            }
            low = from;
            high = to;
            have = true;
        }
        if (have) {
            ask();
        }
#else
        Q_UNUSED(job);
        Q_UNUSED(groupOf);
#endif
    }

    static inline std::atomic<unsigned> g_sink{0};
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    std::vector<std::shared_ptr<RespStore>> _drops;
    std::thread _thread;
    bool _stop = false;
};

}  // namespace

void RespStore::prefetch(const std::shared_ptr<const RespStore>& store, qsizetype first,
                         qsizetype last) {
    first = std::max<qsizetype>(first, 0);
    // Only groups known written are read on the helper; the newest lines,
    // still unpacked or in the window, are at hand.
    last = std::min({last, store->count, store->groupsReadable << kRecordGroupShift});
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
    for (qsizetype k = first >> kRecordGroupShift; k <= (last - 1) >> kRecordGroupShift; ++k) {
        job.groups.push_back(store->block(k));
    }
    Prefetcher::instance().post(std::move(job));
}

void RespStore::release(std::shared_ptr<RespStore>&& store) {
    if (store && store->file) {
        // No line is added any more: its windows go back to the pool now, for
        // the next store, and not whenever the helper gets to it.
        store->flush();
        LineStoreWriter::instance().giveBack(std::exchange(store->byteWindow, nullptr));
        store->giveBackWritten();
        Prefetcher::instance().drop(std::move(store));
    }
    store.reset();
}

void RespStore::dropCache() const {
    if (!file) {
        return;
    }
    // Pages still mapped here would stay in the cache.
    for (const LineBuffer& buffer : blocks) {
        if (buffer.isFixed()) {
            advise(buffer.data(), buffer.data() + buffer.capacity(), MADV_DONTNEED);
        }
    }
    file->dropCache();
}

std::size_t RespStore::memoryUsage() const {
    return sizeof(RespStore) + memoryBytes + blockAhead.held() +
           pages.size() * std::size_t(kBlockPageEntries) * sizeof(const char*) +
           pages.capacity() * sizeof(void*) + commands.capacity() * sizeof(quint32) +
           blocks.capacity() * sizeof(LineBuffer);
}

}  // namespace quillon
