#pragma once

#include "provider/line_renderer.h"
#include "provider/tag_fields.h"

#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace quillon {

// The pattern a new tally starts with: a 96-bit EPC and longer.
inline constexpr char kDefaultTagPattern[] = "[0-9A-Fa-f]{24,}";

// Reads per second and new tags per second of one second of the plot.
struct TagSecond {
    qint64 reads = 0;
    qint64 newTags = 0;
};

// The tags of a tally as they stood when it was taken, for sorting or
// writing on another thread: the rows refer to key bytes that the snapshot
// keeps alive, so a later clear() of the tally does not pull them away.
struct TagSnapshot {
    struct Row {
        const char* key;
        quint32 keyLength;
        quint32 id;
        qint64 count;
        qint64 firstUs;
        qint64 lastUs;
        QByteArrayView tag() const { return QByteArrayView(key, keyLength); }
    };
    std::vector<std::shared_ptr<const void>> keep;
    std::vector<Row> rows;  // by id
    TagFieldsSnapshot fields;
};

// Counts the tags that received lines report: every match of a regular
// expression (the response filter's dialect, case-sensitive) in a line's
// Latin-1 text is one read of a tag, keyed by the group named "tag", else by
// the pattern's first capture group when it has one, else by the whole match;
// an empty key is no read. Every other named group is a field of the tag
// (TagFieldStore): a read where its group took no part, or matched nothing,
// leaves it as it was. Per tag it keeps the count, the first and last time
// seen and the reads of the last ten seconds; for the whole tally the reads
// and new tags of each of the last sixty seconds. Lines may be counted in any order (newest first
// while older lines are counted again). Tags are numbered from 0 in the
// order they were first counted; a number stays valid until clear().
// A plain class owned by TagTallyNotifier; event loop thread, except that a
// snapshot may be read anywhere.
class TagTally {
public:
    static constexpr int kRateSeconds = 10;
    static constexpr int kPlotSeconds = 60;

    TagTally();
    ~TagTally();
    TagTally(const TagTally&) = delete;
    TagTally& operator=(const TagTally&) = delete;

    // Compiles `pattern`; when it does not compile, or its groups make no
    // layout (tagPatternError), the pattern in force stays and false is
    // returned. The counts are kept either way: whoever changes the pattern
    // decides whether to count again. Fields of another name start empty.
    bool setPattern(const QString& pattern);
    // The pattern in force.
    const QString& pattern() const { return _pattern; }
    // Whether a match of the pattern gave up on some line since the pattern
    // was set or the tally cleared (too much backtracking); the rest of that
    // line was not counted.
    bool matchGaveUp() const { return _gaveUp; }
    // The key is the group named "tag".
    bool keyIsNamed() const { return _keyNamed; }
    // Matches since the pattern was set or the tally cleared whose key group
    // took no part or matched nothing: no reads.
    qint64 keylessMatches() const { return _keyless; }

    // The named fields of the pattern in force, their cells and splits.
    const TagFieldStore& fields() const { return _fields; }

    // Counts the reads in one line received at `timestampUs` (microseconds
    // since the epoch); returns how many.
    qsizetype countLine(QByteArrayView bytes, qint64 timestampUs);
    // One read of `key` at `timestampUs`; an empty key is ignored.
    void addRead(QByteArrayView key, qint64 timestampUs);

    // Forgets every tag and read.
    void clear();

    qsizetype tagCount() const { return qsizetype(_records.size()); }
    qint64 readCount() const { return _reads; }
    // The tag numbered `id` (< tagCount()).
    QByteArrayView tag(qsizetype id) const;
    qint64 count(qsizetype id) const { return record(id).count; }
    qint64 firstSeenUs(qsizetype id) const { return record(id).firstUs; }
    qint64 lastSeenUs(qsizetype id) const { return record(id).lastUs; }
    // Reads of the tag in the ten seconds up to `nowUs`, per second.
    double readsPerSecond(qsizetype id, qint64 nowUs) const;
    // The number of `key`, or -1 when it was never counted.
    qsizetype find(QByteArrayView key) const;

    // The last sixty whole seconds up to the one holding `nowUs`, oldest
    // first: reads, and tags first seen, in each.
    std::array<TagSecond, kPlotSeconds> plot(qint64 nowUs) const;

    TagSnapshot snapshot() const;
    // Keeps the key bytes of the tags counted so far alive, for a reader on
    // another thread that holds views of them (tag()).
    std::vector<std::shared_ptr<const void>> keepKeys() const;

    // Heap bytes held, for the memory figures.
    std::size_t memoryUsage() const;

private:
    // Keys up to this long are kept in their record, so that finding a tag
    // and counting its read touch the same memory.
    static constexpr std::size_t kInlineKey = 28;
    struct Record {
        // The key, or, when longer than kInlineKey, where it is in a key block.
        std::array<char, kInlineKey> keyBytes;
        quint32 keyLength;
        qint64 count;
        qint64 firstUs;
        qint64 lastUs;
        // Reads of the ten seconds up to the one holding lastUs, by second % 10.
        std::array<quint32, kRateSeconds> buckets;
    };
    // Within two cache lines.
    static_assert(sizeof(Record) == 96);
    // Records in fixed chunks, so growing never moves (or copies) them; the
    // chunks are shared with snapshots, which hold views of inline keys.
    static constexpr int kChunkShift = 12;
    static constexpr qsizetype kChunkSize = qsizetype(1) << kChunkShift;
    class RecordStore {
    public:
        qsizetype size() const { return _size; }
        Record& operator[](qsizetype i) {
            return _chunks[std::size_t(i >> kChunkShift)][i & (kChunkSize - 1)];
        }
        const Record& operator[](qsizetype i) const {
            return _chunks[std::size_t(i >> kChunkShift)][i & (kChunkSize - 1)];
        }
        Record& push();
        void clear();
        std::size_t memoryUsage() const;
        void keep(std::vector<std::shared_ptr<const void>>& out) const;

    private:
        std::vector<std::shared_ptr<Record[]>> _chunks;
        qsizetype _size = 0;
    };

    const Record& record(qsizetype id) const { return _records[id]; }
    static const char* keyOf(const Record& r);
    const char* storeKey(QByteArrayView key);
    qsizetype findOrInsert(QByteArrayView key);
    void grow();
    static void countRate(Record& r, qint64 second);
    void countRead(Record& r, qint64 timestampUs);
    void countFields(qsizetype id, bool newest, const QRegularExpressionMatch& match,
                     QStringView subject, QByteArrayView bytes, qint64 timestampUs);
    void plotAdd(qint64 second, qint64 reads, qint64 newTags);

    std::optional<QRegularExpression> _expression;
    QString _pattern;
    int _keyGroup = 0;
    bool _keyNamed = false;
    std::vector<int> _fieldGroups;  // by field
    TagFieldStore _fields;
    qint64 _keyless = 0;
    // No match takes fewer characters: a shorter rest of a line is not searched.
    qsizetype _shortest = 0;
    bool _gaveUp = false;
    RegexSubject _subject;  // reused per line

    RecordStore _records;
    // Allocates tables of 2 MB and more in huge pages where the system
    // offers them: a probe at random then seldom misses the address cache.
    template <typename T>
    struct LargeTableAllocator {
        using value_type = T;
        LargeTableAllocator() = default;
        template <typename U>
        LargeTableAllocator(const LargeTableAllocator<U>&) {}
        T* allocate(std::size_t n) { return static_cast<T*>(allocateTable(n * sizeof(T))); }
        void deallocate(T* p, std::size_t n) { freeTable(p, n * sizeof(T)); }
        friend bool operator==(const LargeTableAllocator&, const LargeTableAllocator&) {
            return true;
        }
    };
    static void* allocateTable(std::size_t bytes);
    static void freeTable(void* p, std::size_t bytes);

    // Open addressing, at most half full: each slot holds id + 1 in its low
    // _idBits bits and, above them, some bits of the key's hash, so a probe
    // rarely looks at a record that is not the one sought; 0 when empty.
    std::vector<quint32, LargeTableAllocator<quint32>> _slots;
    int _idBits = 0;
    // Key bytes in blocks that never move; shared with snapshots.
    std::vector<std::shared_ptr<char[]>> _blocks;
    std::size_t _blockUsed = 0;
    std::size_t _blockSize = 0;
    std::size_t _blockBytes = 0;
    qint64 _reads = 0;

    struct PlotBucket {
        qint64 second = std::numeric_limits<qint64>::min();
        TagSecond value;
    };
    std::array<PlotBucket, kPlotSeconds> _plot;
};

// Seconds since the epoch holding `us`, rounded down.
inline qint64 secondOf(qint64 us) {
    return us >= 0 ? us / 1'000'000 : -((-us + 999'999) / 1'000'000);
}

}  // namespace quillon
