#include "model/resp_collection.h"

#include "model/line_text.h"
#include "shared/helpers.h"

#include <QTimeZone>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#define QUILLON_MAPPED_BUFFERS 1
#endif

namespace quillon {

qint64 currentTimestampUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// ---- LineBuffer ----

namespace {
constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
// Below this the ordinary heap serves; above it a mapping of its own.
constexpr std::size_t kMapThreshold = 4 * 1024 * 1024;

std::size_t roundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}
}  // namespace

LineBuffer::~LineBuffer() {
    release();
}

LineBuffer::LineBuffer(LineBuffer&& other) noexcept
    : _data(std::exchange(other._data, nullptr)),
      _size(std::exchange(other._size, 0)),
      _capacity(std::exchange(other._capacity, 0)),
      _mapped(std::exchange(other._mapped, false)) {}

LineBuffer& LineBuffer::operator=(LineBuffer&& other) noexcept {
    if (this != &other) {
        release();
        _data = std::exchange(other._data, nullptr);
        _size = std::exchange(other._size, 0);
        _capacity = std::exchange(other._capacity, 0);
        _mapped = std::exchange(other._mapped, false);
    }
    return *this;
}

void LineBuffer::release() {
#ifdef QUILLON_MAPPED_BUFFERS
    if (_mapped) {
        munmap(_data, _capacity);
    } else {
        std::free(_data);
    }
#else
    std::free(_data);
#endif
    _data = nullptr;
    _size = 0;
    _capacity = 0;
    _mapped = false;
}

void LineBuffer::reserveExact(std::size_t capacity) {
    if (capacity <= _capacity) {
        return;
    }
#ifdef QUILLON_MAPPED_BUFFERS
    if (capacity >= kMapThreshold) {
        capacity = roundUp(capacity, kPage);
        void* p = MAP_FAILED;
        if (_mapped) {
            p = mremap(_data, _capacity, capacity, MREMAP_MAYMOVE);
        } else {
            p = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        }
        if (p == MAP_FAILED) {
            throw std::bad_alloc();
        }
        madvise(p, capacity, MADV_HUGEPAGE);  // advice only; fine if refused
        if (!_mapped) {
            if (_size != 0) {
                std::memcpy(p, _data, _size);
            }
            std::free(_data);
        }
        _data = static_cast<char*>(p);
        _capacity = capacity;
        _mapped = true;
        return;
    }
#endif
    void* p = std::realloc(_data, capacity);
    if (!p) {
        throw std::bad_alloc();
    }
    _data = static_cast<char*>(p);
    _capacity = capacity;
}

void LineBuffer::grow(std::size_t needed) {
    std::size_t capacity = std::max<std::size_t>({needed, _capacity + _capacity / 2, 64});
    if (capacity >= kMapThreshold) {
        capacity = roundUp(capacity, kHugePage);
    }
    reserveExact(capacity);
}

void LineBuffer::append(QByteArrayView bytes) {
    if (bytes.isEmpty()) {
        return;
    }
    const std::size_t needed = _size + std::size_t(bytes.size());
    if (needed > _capacity) {
        grow(needed);
    }
    std::memcpy(_data + _size, bytes.data(), std::size_t(bytes.size()));
    _size = needed;
}

void LineBuffer::assign(QByteArrayView bytes) {
    _size = 0;
    append(bytes);
}

void LineBuffer::clear() {
    if (_capacity > 64 * 1024) {
        release();
    }
    _size = 0;
}

void LineBuffer::shrinkToFit() {
    const std::size_t keep = std::max<std::size_t>(_size, 1);
#ifdef QUILLON_MAPPED_BUFFERS
    if (_mapped) {
        const std::size_t pages = roundUp(keep, kPage);
        if (pages < _capacity && mremap(_data, _capacity, pages, 0) != MAP_FAILED) {
            _capacity = pages;
        }
        return;
    }
#endif
    if (_data && keep < _capacity) {
        if (void* p = std::realloc(_data, keep)) {
            _data = static_cast<char*>(p);
            _capacity = keep;
        }
    }
}

void LineBuffer::prefault() {
#if defined(QUILLON_MAPPED_BUFFERS) && defined(MADV_POPULATE_WRITE)
    if (_mapped && madvise(_data, _capacity, MADV_POPULATE_WRITE) == 0) {
        return;
    }
#endif
    volatile char* bytes = _data;
    for (std::size_t at = 0; at < _capacity; at += kPage) {
        bytes[at] = 0;
    }
}

// ---- RespLine ----

RespLine::RespLine(LineEnding lineEnding, QByteArray data, bool isCommand)
    : RespLine(lineEnding, std::move(data), isCommand, currentTimestampUs()) {}

RespLine::RespLine(LineEnding lineEnding, QByteArray data, bool isCommand, qint64 timestampUs)
    : _data(std::move(data)),
      _timestampUs(timestampUs),
      _isCommand(isCommand),
      _lineEnding(lineEnding) {}

QDateTime RespLine::timestamp() const {
    qint64 ms = _timestampUs / 1000;
    if (_timestampUs % 1000 < 0) {
        --ms;
    }
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::systemTimeZone());
}

QString RespLine::getTimeStamp(TimestampFormat format) const {
    return formatMicros(format, _timestampUs);
}

QString RespLine::getString(bool hex, bool showLineEndings) const {
    if (hex) {
        return toHexString(_data, QStringLiteral(" "));
    }
    // The delimiters stay in the text, "³", for the views that grey by them.
    struct Sink {
        const QByteArray& data;
        QString text;
        void run(qsizetype from, qsizetype to) {
            text += QLatin1String(data.constData() + from, to - from);
        }
        void delimiter() { text += QChar(kMarkDelimiter); }
        void mark(std::string_view m) { text += QLatin1String(m.data(), qsizetype(m.size())); }
        void lineBreak() { text += QLatin1Char('\n'); }
    } sink{_data, {}};
    sink.text.reserve(_data.size());
    walkLineText(_data, showLineEndings, sink);
    return sink.text;
}

QString RespLine::getLineEnding(bool hex) const {
    const std::string_view mark = lineEndingMark(_lineEnding, hex);
    return QString::fromLatin1(mark.data(), qsizetype(mark.size()));
}

// ---- RespCollection ----

namespace {

// The next full-size buffer of a growing collection, allocated and its pages
// touched on a helper thread while the current one fills: zeroing fresh
// memory is most of the cost of storing a fast stream, and the event loop no
// longer waits for it. Requests of any other size are served directly.
class BufferAhead {
public:
    explicit BufferAhead(std::size_t size) : _size(size) {}

    // `prepare`: whether to start on the next one; a small collection does
    // not, so the buffer held ready stays a small share of what it holds.
    LineBuffer take(std::size_t size, bool prepare) {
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
    // Bytes held ready.
    std::size_t held() const { return _next.valid() ? _size : 0; }

private:
    std::size_t _size;
    std::future<LineBuffer> _next;
};

}  // namespace

// Line bytes are packed into large blocks that never move, and the per-line
// index records sit in fixed-size chunks carved from growing slabs, so a line
// costs its bytes plus one 24-byte record and capacity slack stays bounded by
// one block and one slab. Full-size blocks and slabs are large enough to be
// mapped with huge-page advice: a fast stream then takes one page fault per
// 2 MiB instead of one per 4 KiB.
struct RespCollection::Store {
    using Record = RespRecord;
    static constexpr int kFlagShift = RespRecord::kFlagShift;
    static constexpr quint64 kLengthMask = RespRecord::kLengthMask;
    static constexpr int kChunkShift = 12;
    static constexpr qsizetype kChunkRecords = qsizetype(1) << kChunkShift;
    static constexpr std::size_t kChunkBytes = sizeof(Record) * std::size_t(kChunkRecords);
    static constexpr std::size_t kMaxSlabChunks = 64;  // 6 MiB
    static constexpr std::size_t kFirstBlock = 4 * 1024;
    static constexpr std::size_t kMaxBlock = 4 * 1024 * 1024;
    // Full-size buffers held before the next one is prepared ahead.
    static constexpr std::size_t kAheadAfter = 8;

    BufferAhead blockAhead{kMaxBlock};
    BufferAhead slabAhead{kMaxSlabChunks * kChunkBytes};
    std::vector<Record*> chunks;
    std::vector<quint32> commands;  // indices of the sent commands, ascending
    std::vector<LineBuffer> slabs;
    std::size_t slabBytes = 0;
    std::size_t slabChunksLeft = 0;
    std::vector<LineBuffer> blocks;
    std::size_t blockBytes = 0;
    std::size_t lastBlockSize = 0;
    char* cursor = nullptr;
    std::size_t left = 0;
    qsizetype count = 0;
    bool hasList = false;
    quint64 generation = 0;

    const Record& record(qsizetype index) const {
        Q_ASSERT(index >= 0 && index < count);
        return chunks[std::size_t(index >> kChunkShift)][index & (kChunkRecords - 1)];
    }

    char* allocateBlock(std::size_t size) {
        LineBuffer block = blockAhead.take(size, blockBytes >= kAheadAfter * kMaxBlock);
        blockBytes += block.capacity();
        blocks.push_back(std::move(block));
        return const_cast<char*>(blocks.back().data());
    }

    // Slabs grow with the list from one chunk up to kMaxSlabChunks, so a short
    // list stays small.
    void addChunk() {
        if (slabChunksLeft == 0) {
            const std::size_t slabChunks =
                slabs.empty() ? 1 : std::min(kMaxSlabChunks, 2 * slabBytes / kChunkBytes);
            LineBuffer slab = slabAhead.take(
                slabChunks * kChunkBytes, slabBytes >= kAheadAfter * kMaxSlabChunks * kChunkBytes);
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

    const char* storeBytes(QByteArrayView bytes) {
        const auto length = std::size_t(bytes.size());
        if (length == 0) {
            return nullptr;
        }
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
            left = size;
            lastBlockSize = size;
        }
        char* dst = cursor;
        std::memcpy(dst, bytes.data(), length);
        cursor += length;
        left -= length;
        return dst;
    }

    void addRecord(const char* data, qsizetype length, LineEnding ending, bool isCommand,
                   qint64 timestampUs) {
        if (std::size_t(count >> kChunkShift) == chunks.size()) {
            addChunk();
        }
        Record& rec = chunks[std::size_t(count >> kChunkShift)][count & (kChunkRecords - 1)];
        rec.data = data;
        rec.timestampUs = timestampUs;
        rec.lengthAndFlags = (quint64(length) & kLengthMask) |
                             (quint64(static_cast<int>(ending)) << kFlagShift) |
                             (quint64(isCommand ? 1 : 0) << (kFlagShift + 2));
        if (isCommand) {
            commands.push_back(static_cast<quint32>(count));
        }
        ++count;
        hasList = true;
    }

    void add(QByteArrayView bytes, LineEnding ending, bool isCommand, qint64 timestampUs) {
        addRecord(storeBytes(bytes), bytes.size(), ending, isCommand, timestampUs);
    }
};

RespCollection::RespCollection() : _store(std::make_shared<Store>()) {}
RespCollection::~RespCollection() = default;
RespCollection::RespCollection(RespCollection&& other) noexcept
    : _store(std::exchange(other._store, std::make_shared<Store>())) {}
RespCollection& RespCollection::operator=(RespCollection&& other) noexcept {
    if (this != &other) {
        _store = std::exchange(other._store, std::make_shared<Store>());
    }
    return *this;
}

bool RespCollection::hasLines() const {
    return _store->hasList;
}

qsizetype RespCollection::size() const {
    return _store->count;
}

RespLine RespCollection::at(qsizetype index) const {
    const auto& rec = _store->record(index);
    const auto length = qsizetype(rec.lengthAndFlags & Store::kLengthMask);
    // Refers to the stored bytes without copying them.
    return RespLine(lineEndingAt(index), QByteArray::fromRawData(rec.data, length),
                    isCommandAt(index), rec.timestampUs);
}

QByteArrayView RespCollection::bytesAt(qsizetype index) const {
    const auto& rec = _store->record(index);
    return QByteArrayView(rec.data, qsizetype(rec.lengthAndFlags & Store::kLengthMask));
}

bool RespCollection::isCommandAt(qsizetype index) const {
    return ((_store->record(index).lengthAndFlags >> (Store::kFlagShift + 2)) & 1) != 0;
}

LineEnding RespCollection::lineEndingAt(qsizetype index) const {
    return static_cast<LineEnding>((_store->record(index).lengthAndFlags >> Store::kFlagShift) & 3);
}

qint64 RespCollection::timestampUsAt(qsizetype index) const {
    return _store->record(index).timestampUs;
}

qsizetype RespCollection::commandCount() const {
    return qsizetype(_store->commands.size());
}

quint32 RespCollection::commandLineAt(qsizetype k) const {
    Q_ASSERT(k >= 0 && k < commandCount());
    return _store->commands[std::size_t(k)];
}

void RespCollection::addLine(QStringView text, LineEnding lineEnding) {
    addLineBytes(latin1Bytes(text), lineEnding, false);
}

void RespCollection::addCommand(QStringView text, LineEnding lineEnding) {
    addLineBytes(latin1Bytes(text), lineEnding, true);
}

void RespCollection::addLineBytes(QByteArrayView bytes, LineEnding lineEnding, bool isCommand) {
    _store->add(bytes, lineEnding, isCommand, currentTimestampUs());
}

void RespCollection::addLineBytes(QByteArrayView bytes, LineEnding lineEnding, bool isCommand,
                                  qint64 timestampUs) {
    _store->add(bytes, lineEnding, isCommand, timestampUs);
}

void RespCollection::addLineBuffer(LineBuffer&& buffer, qsizetype length, LineEnding lineEnding,
                                   qint64 timestampUs) {
    Q_ASSERT(length >= 0 && length <= buffer.size());
    LineBuffer taken = std::move(buffer);
    if (std::size_t(length) <= Store::kMaxBlock / 4) {
        _store->add(taken.view().first(length), lineEnding, false, timestampUs);
        return;
    }
    taken.shrinkToFit();
    const char* data = taken.data();
    _store->blockBytes += taken.capacity();
    _store->blocks.push_back(std::move(taken));
    _store->addRecord(data, length, lineEnding, false, timestampUs);
}

void RespCollection::append(const RespLine& line) {
    _store->add(line.data(), line.lineEnding(), line.isCommand(), line.timestampUs());
}

void RespCollection::clear() {
    const quint64 next = _store->generation + 1;
    // A fresh store: snapshots still reading the old one keep it alive.
    _store = std::make_shared<Store>();
    _store->hasList = true;
    _store->generation = next;
}

RespSnapshot RespCollection::snapshot() const {
    RespSnapshot snapshot;
    snapshot._keep = _store;
    snapshot._count = _store->count;
    snapshot._runLength = Store::kChunkRecords;
    const std::size_t runs =
        std::size_t((_store->count + Store::kChunkRecords - 1) >> Store::kChunkShift);
    snapshot._runs.reserve(runs);
    for (std::size_t k = 0; k < runs; ++k) {
        snapshot._runs.push_back(_store->chunks[k]);
    }
    return snapshot;
}

quint64 RespCollection::generation() const {
    return _store->generation;
}

std::size_t RespCollection::memoryUsage() const {
    const Store& s = *_store;
    return sizeof(Store) + s.blockBytes + s.slabBytes + s.blockAhead.held() + s.slabAhead.held() +
           s.chunks.capacity() * sizeof(void*) + s.commands.capacity() * sizeof(quint32) +
           (s.blocks.capacity() + s.slabs.capacity()) * sizeof(LineBuffer);
}

}  // namespace quillon
