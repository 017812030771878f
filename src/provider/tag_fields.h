#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace quillon {

// One field of one tag: its last value, and over the values that were
// numbers their least, greatest and sum (the mean is sum / numbers).
struct TagFieldCell {
    static constexpr int kInline = 11;
    static constexpr quint8 kLong = 0xFF;
    double min;
    double max;
    double sum;
    quint32 numbers;
    // Of the last value: 0 when the field never had one; up to kInline its
    // bytes are in `text`; kLong: `text` holds its index in the long values.
    quint8 length;
    std::array<char, kInline> text;

    bool hasValue() const { return length != 0; }
    double mean() const { return numbers > 0 ? sum / double(numbers) : 0.0; }
};
static_assert(sizeof(TagFieldCell) == 40);

// The value of a field as a number: an optional sign, digits and an optional
// fraction ("-61", "12.5", ".5"); nothing for anything else (text, an
// exponent, spaces, a number too large for a double).
std::optional<double> fieldNumber(QByteArrayView text);
// The shortest text that reads back as `value`.
QByteArray figureText(double value);

// The fields of a tally's tags as they stood when it was taken; any thread.
struct TagFieldsSnapshot {
    QStringList names;
    std::vector<bool> numeric;        // by field: isNumeric()
    std::vector<TagFieldCell> cells;  // tag by tag, each its fields in order
    std::vector<QByteArray> longValues;

    int count() const { return int(names.size()); }
    const TagFieldCell& cell(qsizetype id, int field) const {
        return cells[std::size_t(id) * std::size_t(count()) + std::size_t(field)];
    }
    QByteArrayView last(const TagFieldCell& cell) const;
};

// The fields of the tags of a TagTally: each tag's cells, whether each field
// has had only numbers, and per field the reads of each of its first
// kSplitValues values (the rest together as "other"), in all and per second
// of the last minute. A plain class owned by TagTally; event loop thread.
class TagFieldStore {
public:
    static constexpr int kSplitValues = 8;
    static constexpr int kOther = kSplitValues;  // the slot of every further value
    static constexpr int kPlotSeconds = 60;

    TagFieldStore();
    ~TagFieldStore();
    TagFieldStore(const TagFieldStore&) = delete;
    TagFieldStore& operator=(const TagFieldStore&) = delete;

    // New fields, and empty cells for `tags` tags.
    void reset(const QStringList& names, qsizetype tags);
    // No tags; the fields stay.
    void clear() { reset(_names, 0); }

    int count() const { return int(_names.size()); }
    const QStringList& names() const { return _names; }
    // Every value of the field so far was a number, and there was one.
    bool isNumeric(int field) const {
        return _fields[std::size_t(field)].numeric && _fields[std::size_t(field)].values > 0;
    }

    // Empty cells for the next tag (numbered as the tally numbers them).
    void addTag();
    // A read of tag `id` in which `field` took the non-empty `value`, at
    // `second`; `newest`: no read of the tag so far came later.
    void addValue(qsizetype id, int field, QByteArrayView value, bool newest, qint64 second);

    // Asks for the cells of tag `id` ahead of addValue().
    void prefetch(qsizetype id) const { __builtin_prefetch(&cell(id, 0), 1); }

    const TagFieldCell& cell(qsizetype id, int field) const {
        return _chunks[std::size_t(id >> kChunkShift)]
                      [std::size_t(id & (kChunkSize - 1)) * std::size_t(count()) +
                       std::size_t(field)];
    }
    QByteArrayView last(const TagFieldCell& cell) const;

    // The field's first values, up to kSplitValues, in the order first seen.
    int splitValueCount(int field) const;
    QByteArrayView splitValue(int field, int slot) const;
    // Reads with value `slot` (kOther: any value after the first ones).
    qint64 splitReads(int field, int slot) const;
    // Those reads in each of the sixty whole seconds up to the one holding
    // `nowSecond`, oldest first.
    std::array<qint64, kPlotSeconds> splitPlot(int field, int slot, qint64 nowSecond) const;

    TagFieldsSnapshot snapshot(qsizetype tags) const;
    std::size_t memoryUsage() const;

private:
    static constexpr int kChunkShift = 12;
    static constexpr qsizetype kChunkSize = qsizetype(1) << kChunkShift;

    TagFieldCell& cellAt(qsizetype id, int field) {
        return _chunks[std::size_t(id >> kChunkShift)]
                      [std::size_t(id & (kChunkSize - 1)) * std::size_t(count()) +
                       std::size_t(field)];
    }
    void setLast(TagFieldCell& cell, QByteArrayView value);
    void countSplit(int field, QByteArrayView value, qint64 second);

    struct PlotBucket {
        qint64 second = std::numeric_limits<qint64>::min();
        qint64 reads = 0;
    };
    struct Split {
        std::vector<QByteArray> values;
        std::array<quint64, kSplitValues> packed{};  // of each value, to compare fast
        std::size_t lastSlot = 0;                    // of the last value counted
        std::array<qint64, kSplitValues + 1> reads{};
        std::array<std::array<PlotBucket, kPlotSeconds>, kSplitValues + 1> plot{};
    };
    struct Field {
        bool numeric = true;
        qint64 values = 0;
        std::unique_ptr<Split> split;  // made with the first value
    };

    QStringList _names;
    std::vector<Field> _fields;
    std::vector<std::unique_ptr<TagFieldCell[]>> _chunks;
    qsizetype _tags = 0;
    // Values longer than a cell holds, each owned by one cell; freed slots are reused.
    std::vector<QByteArray> _longValues;
    std::vector<quint32> _freeLong;
    // The plot bucket of the last second counted, to spare a division per value.
    qint64 _bucketSecond = std::numeric_limits<qint64>::min();
    std::size_t _bucket = 0;
};

}  // namespace quillon
