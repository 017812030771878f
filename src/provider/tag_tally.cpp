/*
 * Finds tag keys in lines with a regular expression and counts them in memory. countLine() takes
 * each match's key, findOrInsert() turns it into a record number through a hash table, and
 * countRead() then updates that record's times and rate buckets and the shared plot. Records and
 * long keys live in shared memory that does not move, so snapshots can point into it while
 * counting goes on. The times of a read must be applied in a fixed order: the rate buckets and the
 * first-seen correction both depend on the values from before the read.
 */
#include "provider/tag_tally.h"

#include "provider/response_line_filter.h"
#include "provider/tag_tally_pattern.h"

#include <QHashFunctions>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace quillon {

namespace {

// Latin-1 subjects hold no surrogates, so PCRE2 need not validate them.
constexpr auto kMatchType = QRegularExpression::NormalMatch;
constexpr auto kMatchOptions = QRegularExpression::DontCheckSubjectStringMatchOption;

constexpr std::size_t kKeyBlockBytes = 64 * 1024;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

// The remainder takes the sign of the dividend in C++, so seconds before the epoch need the
// correction: -3 with modulus 10 gives -3, then slot 7.
qsizetype slotOf(qint64 value, qsizetype modulus) {
    const qint64 r = value % modulus;
    return qsizetype(r < 0 ? r + modulus : r);
}

// The seed is fixed at 0 because grow(), find() and findOrInsert() must get the same hash for the
// same key.
quint64 hashOf(QByteArrayView key) {
    return quint64(qHashBits(key.data(), std::size_t(key.size()), 0));
}

// The hash bits a slot keeps above the id: from the top of the hash, which
// the slot's position (the low bits) does not use.
quint32 fingerprintOf(quint64 hash, int idBits) {
    // With idBits 10, hash bits 32 to 53 land in slot bits 10 to 31 and the low ten stay clear for
    // the id. At 32 id bits there is no room left for a fingerprint.
    return idBits >= 32 ? 0 : quint32((hash >> 32) << idBits);
}

}  // namespace

void* TagTally::allocateTable(std::size_t bytes) {
    if (bytes < kHugePage) {
        return ::operator new(bytes);
    }
    // aligned_alloc wants a size that is a multiple of the alignment, so 3 MB is rounded up to 4
    // MB.
    const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
#ifdef MADV_HUGEPAGE
    madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without it the table works as well
#endif
    return p;
}

void TagTally::freeTable(void* p, std::size_t bytes) {
    // Must make the same choice as allocateTable(), from the same unrounded size, or memory would
    // be released by the wrong function.
    if (bytes < kHugePage) {
        ::operator delete(p);
    } else {
        std::free(p);
    }
}

TagTally::Record& TagTally::RecordStore::push() {
    // The first push and every 4096th after it start a chunk. The records in it are uninitialised,
    // so the caller has to fill in every member.
    if ((_size & (kChunkSize - 1)) == 0 && std::size_t(_size >> kChunkShift) == _chunks.size()) {
        _chunks.push_back(std::shared_ptr<Record[]>(new Record[std::size_t(kChunkSize)]));
    }
    return (*this)[_size++];
}

void TagTally::RecordStore::clear() {
    // Drops only this store's hold on the chunks; a snapshot that shares them keeps its key bytes.
    _chunks.clear();
    _size = 0;
}

void TagTally::RecordStore::keep(std::vector<std::shared_ptr<const void>>& out) const {
    out.insert(out.end(), _chunks.begin(), _chunks.end());
}

std::size_t TagTally::RecordStore::memoryUsage() const {
    return _chunks.size() * std::size_t(kChunkSize) * sizeof(Record) +
           _chunks.capacity() * sizeof(_chunks[0]);
}

TagTally::TagTally() {
    setPattern(QString::fromLatin1(kDefaultTagPattern));
}

TagTally::~TagTally() = default;

// Everything that can be refused is checked before the first member is assigned, so a refused
// pattern leaves the previous one working whole.
bool TagTally::setPattern(const QString& pattern) {
    std::optional<QRegularExpression> expression =
        compileUserPattern(pattern, QRegularExpression::NoPatternOption, false);
    if (!expression) {
        return false;
    }
    TagPatternLayout layout = tagPatternLayout(*expression);
    if (!layout.error.isEmpty()) {
        return false;
    }
    _keyGroup = layout.keyGroup;
    _keyNamed = layout.keyNamed;
    _fieldGroups = std::move(layout.fieldGroups);
    // Field values survive a change of pattern that leaves the names alike. The number of tags
    // already counted goes along because those tags keep their ids.
    if (layout.fieldNames != _fields.names()) {
        _fields.reset(layout.fieldNames, _records.size());
    }
    _shortest = shortestMatchLength(expression->pattern());
    _expression = std::move(expression);
    _pattern = pattern;
    _gaveUp = false;
    _keyless = 0;
    return true;
}

qsizetype TagTally::countLine(QByteArrayView bytes, qint64 timestampUs) {
    if (!_expression) {
        return 0;
    }
    const qsizetype n = bytes.size();
    const QStringView subject = _subject.text(bytes);
    const int group = _keyGroup;
    const bool withFields = !_fieldGroups.empty();
    qsizetype reads = 0;
    qsizetype offset = 0;
    // Most lines hold one tag: the search after it is left out when what
    // remains is too short for another.
    while (offset <= n && n - offset >= _shortest) {
        const QRegularExpressionMatch match =
            _expression->match(subject, offset, kMatchType, kMatchOptions);
        if (!match.hasMatch()) {
            if (!match.isValid()) {
                _gaveUp = true;
            }
            break;
        }
        const QStringView captured = match.capturedView(group);
        if (!captured.isEmpty()) {
            // Subject and line have one character per byte, so a position in the subject is also
            // the position in the bytes. The key is a view of the line and gets copied only when
            // the tag is new.
            const QByteArrayView key =
                bytes.sliced(captured.data() - subject.data(), captured.size());
            if (withFields) {
                // A new record starts with the lowest possible lastUs, so the first read of a tag
                // always passes as its newest.
                const qsizetype id = findOrInsert(key);
                Record& r = _records[id];
                // Before this read moves it: whether no read of the tag came later.
                const bool newest = timestampUs >= r.lastUs;
                countRead(r, timestampUs);
                countFields(id, newest, match, subject, bytes, timestampUs);
            } else {
                addRead(key, timestampUs);
            }
            ++reads;
        } else {
            ++_keyless;
        }
        // As a global search does: after an empty match the next try starts one further on.
        const qsizetype end = match.capturedEnd(0);
        offset = match.capturedLength(0) > 0 ? end : end + 1;
    }
    return reads;
}

void TagTally::countFields(qsizetype id, bool newest, const QRegularExpressionMatch& match,
                           QStringView subject, QByteArrayView bytes, qint64 timestampUs) {
    const qint64 second = secondOf(timestampUs);
    for (std::size_t f = 0; f < _fieldGroups.size(); ++f) {
        // A group that took no part, or matched nothing, says nothing of the field.
        const QStringView value = match.capturedView(_fieldGroups[f]);
        if (!value.isEmpty()) {
            const qsizetype start = value.data() - subject.data();
            _fields.addValue(id, int(f), bytes.sliced(start, value.size()), newest, second);
        }
    }
}

const char* TagTally::storeKey(QByteArrayView key) {
    const auto length = std::size_t(key.size());
    // Keys are not split over blocks: with 65530 of 65536 bytes used, a 40-byte key starts a new
    // block and the last 6 bytes stay unused. Earlier blocks are left where they are, since
    // records and snapshots point into them.
    if (_blocks.empty() || _blockUsed + length > _blockSize) {
        // A key longer than a block gets one of its own.
        _blockSize = std::max(kKeyBlockBytes, length);
        _blocks.emplace_back(std::make_unique_for_overwrite<char[]>(_blockSize));
        _blockUsed = 0;
        _blockBytes += _blockSize;
    }
    char* at = _blocks.back().get() + _blockUsed;
    std::memcpy(at, key.data(), length);
    _blockUsed += length;
    return at;
}

const char* TagTally::keyOf(const Record& r) {
    if (r.keyLength <= kInlineKey) {
        return r.keyBytes.data();
    }
    const char* key = nullptr;
    // findOrInsert() put the pointer there as raw bytes, so it is copied out the same way.
    std::memcpy(&key, r.keyBytes.data(), sizeof key);
    return key;
}

void TagTally::grow() {
    // The size stays a power of two, so `size - 1` works as a mask and idBits is its logarithm:
    // 1024 slots give 10 bits. At most half the slots are used, so the largest id + 1 is 512 and
    // fits.
    const std::size_t size = _slots.empty() ? 1024 : 2 * _slots.size();
    const int idBits = std::countr_zero(size);
    std::vector<quint32, LargeTableAllocator<quint32>> table(size, 0);
    const std::size_t mask = size - 1;
    for (qsizetype id = 0; id < _records.size(); ++id) {
        const Record& r = _records[id];
        // Slots hold only part of the hash, so it is computed anew from the key. Keys in the
        // records are distinct, so the probe needs just a free slot and no comparison.
        const quint64 hash = hashOf(QByteArrayView(keyOf(r), qsizetype(r.keyLength)));
        std::size_t at = hash & mask;
        while (table[at] != 0) {
            at = (at + 1) & mask;
        }
        table[at] = fingerprintOf(hash, idBits) | quint32(id + 1);
    }
    _slots.swap(table);
    _idBits = idBits;
}

qsizetype TagTally::findOrInsert(QByteArrayView key) {
    // Growing comes first because the mask and the fingerprint below depend on the table's size.
    // It also guarantees an empty slot, without which the probe for an unknown key would not end.
    if (std::size_t(_records.size() + 1) * 2 > _slots.size()) {
        grow();
    }
    const bool withFields = _fields.count() > 0;
    const quint64 hash = hashOf(key);
    const quint32 fingerprint = fingerprintOf(hash, _idBits);
    const quint32 idMask = _idBits >= 32 ? ~quint32(0) : (quint32(1) << _idBits) - 1;
    const std::size_t mask = _slots.size() - 1;
    std::size_t at = hash & mask;
    for (quint32 slot; (slot = _slots[at]) != 0; at = (at + 1) & mask) {
        // Different keys can share a fingerprint, so a match here only earns the full comparison
        // of length and bytes.
        if ((slot & ~idMask) == fingerprint) {
            const qsizetype id = qsizetype(slot & idMask) - 1;
            if (withFields) {
                // Its cells are most likely wanted next: fetched while the record is.
                _fields.prefetch(id);
            }
            const Record& r = _records[id];
            if (r.keyLength == quint32(key.size()) &&
                std::memcmp(keyOf(r), key.data(), r.keyLength) == 0) {
                return id;
            }
        }
    }
    const qsizetype id = _records.size();
    Record& r = _records.push();
    r.keyLength = quint32(key.size());
    if (key.size() <= qsizetype(kInlineKey)) {
        std::memcpy(r.keyBytes.data(), key.data(), std::size_t(key.size()));
    } else {
        const char* stored = storeKey(key);
        std::memcpy(r.keyBytes.data(), &stored, sizeof stored);
    }
    r.count = 0;
    // Opposite extremes let the first read set both times through the ordinary comparisons in
    // countRead().
    r.firstUs = std::numeric_limits<qint64>::max();
    r.lastUs = std::numeric_limits<qint64>::min();
    r.buckets.fill(0);
    // `at` is the empty slot where the probe stopped. Tags are never removed singly, so an empty
    // slot does prove that the key is not further on.
    _slots[at] = fingerprint | quint32(id + 1);
    if (_fields.count() > 0) {
        _fields.addTag();
    }
    return id;
}

qsizetype TagTally::find(QByteArrayView key) const {
    // Without slots the mask would wrap around to all ones and the probe would read outside the
    // table.
    if (_slots.empty()) {
        return -1;
    }
    const quint64 hash = hashOf(key);
    const quint32 fingerprint = fingerprintOf(hash, _idBits);
    const quint32 idMask = _idBits >= 32 ? ~quint32(0) : (quint32(1) << _idBits) - 1;
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t at = hash & mask; _slots[at] != 0; at = (at + 1) & mask) {
        const quint32 slot = _slots[at];
        if ((slot & ~idMask) != fingerprint) {
            continue;
        }
        const qsizetype id = qsizetype(slot & idMask) - 1;
        const Record& r = _records[id];
        if (r.keyLength == quint32(key.size()) &&
            std::memcmp(keyOf(r), key.data(), r.keyLength) == 0) {
            return id;
        }
    }
    return -1;
}

// Before lastUs takes in the read at `second`.
void TagTally::countRate(Record& r, qint64 second) {
    // Half the minimum is older than any real second, yet `second - newest` cannot overflow as it
    // would with the minimum itself.
    qint64 newest = r.count > 0 ? secondOf(r.lastUs) : std::numeric_limits<qint64>::min() / 2;
    if (second > newest) {
        // Seconds without reads must be zeroed before their slots are used again. From newest 100,
        // a read at 103 clears the slots of 101 to 103, while one at 110 clears all ten.
        if (second - newest >= kRateSeconds) {
            r.buckets.fill(0);
        } else {
            for (qint64 t = newest + 1; t <= second; ++t) {
                r.buckets[std::size_t(slotOf(t, kRateSeconds))] = 0;
            }
        }
        newest = second;
    }
    // A late read still counts inside the window: with newest 103, second 94 is added and 93 is
    // dropped.
    if (second > newest - kRateSeconds) {
        quint32& bucket = r.buckets[std::size_t(slotOf(second, kRateSeconds))];
        // A full bucket stays at its maximum instead of wrapping to 0.
        if (bucket != std::numeric_limits<quint32>::max()) {
            ++bucket;
        }
    }
}

void TagTally::plotAdd(qint64 second, qint64 reads, qint64 newTags) {
    PlotBucket& b = _plot[std::size_t(slotOf(second, kPlotSeconds))];
    if (b.second == second) {
        b.value.reads += reads;
        // A correction of -1 is applied only while the bucket still holds its second; it may not
        // claim the bucket for itself.
        b.value.newTags += newTags;
    } else if (b.second < second && reads >= 0 && newTags >= 0) {
        b.second = second;
        b.value = TagSecond{reads, newTags};
    }
    // Otherwise the bucket holds a newer second: this one is out of the plot.
}

void TagTally::addRead(QByteArrayView key, qint64 timestampUs) {
    if (key.isEmpty()) {
        return;
    }
    countRead(_records[findOrInsert(key)], timestampUs);
}

void TagTally::countRead(Record& r, qint64 timestampUs) {
    const qint64 second = secondOf(timestampUs);
    countRate(r, second);
    qint64 newTags = 0;
    if (timestampUs < r.firstUs) {
        // Counted again newest first, a tag is first seen earlier and earlier.
        if (r.count > 0) {
            // Moves the tag's debut in the plot: first seen in second 50 and then read at 47, it
            // is taken from 50 and added to 47, so it counts as new once.
            plotAdd(secondOf(r.firstUs), 0, -1);
        }
        r.firstUs = timestampUs;
        newTags = 1;
    }
    r.lastUs = std::max(r.lastUs, timestampUs);
    ++r.count;
    ++_reads;
    plotAdd(second, 1, newTags);
}

void TagTally::clear() {
    _records.clear();
    // Swapping with an empty table gives the memory back, which clear() on the vector would not
    // do.
    decltype(_slots)().swap(_slots);
    _idBits = 0;
    _blocks.clear();
    _blockUsed = 0;
    _blockSize = 0;
    _blockBytes = 0;
    _reads = 0;
    _gaveUp = false;
    _keyless = 0;
    _fields.clear();
    _plot.fill(PlotBucket{});
}

QByteArrayView TagTally::tag(qsizetype id) const {
    const Record& r = _records[id];
    return QByteArrayView(keyOf(r), qsizetype(r.keyLength));
}

double TagTally::readsPerSecond(qsizetype id, qint64 nowUs) const {
    const Record& r = _records[id];
    const qint64 now = secondOf(nowUs);
    // The buckets hold the ten seconds up to the newest read; the rate wants those up to now.
    const qint64 newest = secondOf(r.lastUs);
    // Buckets reach back only nine seconds before the newest read. With now 105 and newest 103,
    // seconds 96 to 103 are summed; with now 100 and newest 103, 94 to 100.
    const qint64 low = std::max(now, newest) - (kRateSeconds - 1);
    const qint64 high = std::min(now, newest);
    qint64 sum = 0;
    for (qint64 t = low; t <= high; ++t) {
        sum += r.buckets[std::size_t(slotOf(t, kRateSeconds))];
    }
    // The divisor is fixed, so 5 reads within one second give 0.5.
    return double(sum) / kRateSeconds;
}

std::array<TagSecond, TagTally::kPlotSeconds> TagTally::plot(qint64 nowUs) const {
    std::array<TagSecond, kPlotSeconds> out{};
    const qint64 now = secondOf(nowUs);
    for (int k = 0; k < kPlotSeconds; ++k) {
        const qint64 t = now - (kPlotSeconds - 1) + k;
        const PlotBucket& b = _plot[std::size_t(slotOf(t, kPlotSeconds))];
        // A slot may hold another second that shares its remainder; such a second is reported as
        // zeros.
        if (b.second == t) {
            out[std::size_t(k)] = b.value;
        }
    }
    return out;
}

std::vector<std::shared_ptr<const void>> TagTally::keepKeys() const {
    // Both kinds of memory are needed: long keys lie in the blocks, short ones inside the record
    // chunks.
    std::vector<std::shared_ptr<const void>> keep(_blocks.begin(), _blocks.end());
    _records.keep(keep);
    return keep;
}

TagSnapshot TagTally::snapshot() const {
    TagSnapshot s;
    s.keep = keepKeys();
    s.rows.reserve(std::size_t(_records.size()));
    for (qsizetype id = 0; id < _records.size(); ++id) {
        const Record& r = _records[id];
        // Counts and times are copied, so later reads do not alter a row; only the key is a
        // pointer into shared memory.
        s.rows.push_back({keyOf(r), r.keyLength, quint32(id), r.count, r.firstUs, r.lastUs});
    }
    s.fields = _fields.snapshot(_records.size());
    return s;
}

std::size_t TagTally::memoryUsage() const {
    return _records.memoryUsage() + _slots.capacity() * sizeof(quint32) + _blockBytes +
           _blocks.capacity() * sizeof(_blocks[0]) + _subject.memoryUsage() + _fields.memoryUsage();
}

}  // namespace quillon
