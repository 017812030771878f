#include "provider/tag_tally.h"

#include "provider/response_line_filter.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>

namespace quillon {

namespace {

// Latin-1 subjects hold no surrogates, so PCRE2 need not validate them.
constexpr auto kMatchType = QRegularExpression::NormalMatch;
constexpr auto kMatchOptions = QRegularExpression::DontCheckSubjectStringMatchOption;

constexpr std::size_t kKeyBlockBytes = 64 * 1024;

qsizetype slotOf(qint64 value, qsizetype modulus) {
    const qint64 r = value % modulus;
    return qsizetype(r < 0 ? r + modulus : r);
}

quint32 hashOf(QByteArrayView key) {
    const std::size_t h = qHashBits(key.data(), std::size_t(key.size()), 0);
    return quint32(h ^ (quint64(h) >> 32));
}

}  // namespace

TagTally::Record& TagTally::RecordStore::push() {
    if ((_size & (kChunkSize - 1)) == 0 && std::size_t(_size >> kChunkShift) == _chunks.size()) {
        _chunks.push_back(std::make_unique_for_overwrite<Record[]>(std::size_t(kChunkSize)));
    }
    return (*this)[_size++];
}

void TagTally::RecordStore::clear() {
    _chunks.clear();
    _size = 0;
}

std::size_t TagTally::RecordStore::memoryUsage() const {
    return _chunks.size() * std::size_t(kChunkSize) * sizeof(Record) +
           _chunks.capacity() * sizeof(_chunks[0]);
}

TagTally::TagTally() {
    setPattern(QString::fromLatin1(kDefaultTagPattern));
}

TagTally::~TagTally() = default;

bool TagTally::setPattern(const QString& pattern) {
    std::optional<QRegularExpression> expression =
        compileUserPattern(pattern, QRegularExpression::NoPatternOption, false);
    if (!expression) {
        return false;
    }
    _keyIsGroup = expression->captureCount() > 0;
    _expression = std::move(expression);
    _pattern = pattern;
    _gaveUp = false;
    return true;
}

qsizetype TagTally::countLine(QByteArrayView bytes, qint64 timestampUs) {
    if (!_expression) {
        return 0;
    }
    const qsizetype n = bytes.size();
    const QStringView subject = _subject.text(bytes);
    const int group = _keyIsGroup ? 1 : 0;
    qsizetype reads = 0;
    qsizetype offset = 0;
    while (offset <= n) {
        const QRegularExpressionMatch match =
            _expression->match(subject, offset, kMatchType, kMatchOptions);
        if (!match.hasMatch()) {
            if (!match.isValid()) {
                _gaveUp = true;
            }
            break;
        }
        const qsizetype start = match.capturedStart(group);
        const qsizetype length = match.capturedLength(group);
        if (start >= 0 && length > 0) {
            addRead(bytes.sliced(start, length), timestampUs);
            ++reads;
        }
        // As a global search does: after an empty match the next try starts one further on.
        const qsizetype end = match.capturedEnd(0);
        offset = match.capturedLength(0) > 0 ? end : end + 1;
    }
    return reads;
}

const char* TagTally::storeKey(QByteArrayView key) {
    const auto length = std::size_t(key.size());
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

void TagTally::grow() {
    const std::size_t size = _slots.empty() ? 1024 : 2 * _slots.size();
    std::vector<quint32> table(size, 0);
    const std::size_t mask = size - 1;
    for (qsizetype id = 0; id < _records.size(); ++id) {
        std::size_t at = _records[id].hash & mask;
        while (table[at] != 0) {
            at = (at + 1) & mask;
        }
        table[at] = quint32(id + 1);
    }
    _slots.swap(table);
}

qsizetype TagTally::insert(QByteArrayView key, quint32 hash) {
    if (std::size_t(_records.size() + 1) * 2 > _slots.size()) {
        grow();
    }
    const std::size_t mask = _slots.size() - 1;
    std::size_t at = hash & mask;
    while (_slots[at] != 0) {
        at = (at + 1) & mask;
    }
    const qsizetype id = _records.size();
    Record& r = _records.push();
    r.key = storeKey(key);
    r.keyLength = quint32(key.size());
    r.hash = hash;
    r.count = 0;
    r.firstUs = std::numeric_limits<qint64>::max();
    r.lastUs = std::numeric_limits<qint64>::min();
    r.newestSecond = std::numeric_limits<qint64>::min() / 2;
    r.buckets.fill(0);
    _slots[at] = quint32(id + 1);
    return id;
}

qsizetype TagTally::find(QByteArrayView key) const {
    if (_slots.empty()) {
        return -1;
    }
    const quint32 hash = hashOf(key);
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t at = hash & mask; _slots[at] != 0; at = (at + 1) & mask) {
        const qsizetype id = qsizetype(_slots[at]) - 1;
        const Record& r = _records[id];
        if (r.hash == hash && r.keyLength == quint32(key.size()) &&
            std::memcmp(r.key, key.data(), r.keyLength) == 0) {
            return id;
        }
    }
    return -1;
}

void TagTally::countRate(Record& r, qint64 second) {
    if (second > r.newestSecond) {
        if (second - r.newestSecond >= kRateSeconds) {
            r.buckets.fill(0);
        } else {
            for (qint64 t = r.newestSecond + 1; t <= second; ++t) {
                r.buckets[std::size_t(slotOf(t, kRateSeconds))] = 0;
            }
        }
        r.newestSecond = second;
    }
    if (second > r.newestSecond - kRateSeconds) {
        quint32& bucket = r.buckets[std::size_t(slotOf(second, kRateSeconds))];
        if (bucket != std::numeric_limits<quint32>::max()) {
            ++bucket;
        }
    }
}

void TagTally::plotAdd(qint64 second, qint64 reads, qint64 newTags) {
    PlotBucket& b = _plot[std::size_t(slotOf(second, kPlotSeconds))];
    if (b.second == second) {
        b.value.reads += reads;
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
    qsizetype id = find(key);
    if (id < 0) {
        id = insert(key, hashOf(key));
    }
    Record& r = _records[id];
    const qint64 second = secondOf(timestampUs);
    qint64 newTags = 0;
    if (timestampUs < r.firstUs) {
        // Counted again newest first, a tag is first seen earlier and earlier.
        if (r.count > 0) {
            plotAdd(secondOf(r.firstUs), 0, -1);
        }
        r.firstUs = timestampUs;
        newTags = 1;
    }
    r.lastUs = std::max(r.lastUs, timestampUs);
    ++r.count;
    ++_reads;
    countRate(r, second);
    plotAdd(second, 1, newTags);
}

void TagTally::clear() {
    _records.clear();
    std::vector<quint32>().swap(_slots);
    _blocks.clear();
    _blockUsed = 0;
    _blockSize = 0;
    _blockBytes = 0;
    _reads = 0;
    _gaveUp = false;
    _plot.fill(PlotBucket{});
}

QByteArrayView TagTally::tag(qsizetype id) const {
    const Record& r = _records[id];
    return QByteArrayView(r.key, qsizetype(r.keyLength));
}

double TagTally::readsPerSecond(qsizetype id, qint64 nowUs) const {
    const Record& r = _records[id];
    const qint64 now = secondOf(nowUs);
    // The buckets hold the ten seconds up to newestSecond; the rate wants those up to now.
    const qint64 low = std::max(now, r.newestSecond) - (kRateSeconds - 1);
    const qint64 high = std::min(now, r.newestSecond);
    qint64 sum = 0;
    for (qint64 t = low; t <= high; ++t) {
        sum += r.buckets[std::size_t(slotOf(t, kRateSeconds))];
    }
    return double(sum) / kRateSeconds;
}

std::array<TagSecond, TagTally::kPlotSeconds> TagTally::plot(qint64 nowUs) const {
    std::array<TagSecond, kPlotSeconds> out{};
    const qint64 now = secondOf(nowUs);
    for (int k = 0; k < kPlotSeconds; ++k) {
        const qint64 t = now - (kPlotSeconds - 1) + k;
        const PlotBucket& b = _plot[std::size_t(slotOf(t, kPlotSeconds))];
        if (b.second == t) {
            out[std::size_t(k)] = b.value;
        }
    }
    return out;
}

std::vector<std::shared_ptr<const void>> TagTally::keepKeys() const {
    return {_blocks.begin(), _blocks.end()};
}

TagSnapshot TagTally::snapshot() const {
    TagSnapshot s;
    s.keep = keepKeys();
    s.rows.reserve(std::size_t(_records.size()));
    for (qsizetype id = 0; id < _records.size(); ++id) {
        const Record& r = _records[id];
        s.rows.push_back({r.key, r.keyLength, quint32(id), r.count, r.firstUs, r.lastUs});
    }
    return s;
}

std::size_t TagTally::memoryUsage() const {
    return _records.memoryUsage() + _slots.capacity() * sizeof(quint32) + _blockBytes +
           _blocks.capacity() * sizeof(_blocks[0]) + _subject.memoryUsage();
}

}  // namespace quillon
