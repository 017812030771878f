/*
 * Keeps per-tag field figures in fixed-size chunks of cells, and per-field counts of the first
 * distinct values with a ring of sixty one-second buckets. addTag() has to create a tag's cells
 * before addValue() touches them; addValue() then updates the last value, the numeric figures and,
 * through countSplit(), the value counts. Values too long for a cell live in a side table and the
 * cell holds their index, so such a cell has meaning only with the table it belongs to. snapshot()
 * copies both together for that reason.
 */
#include "provider/tag_fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace quillon {

namespace {

// A remainder that stays in 0 to modulus - 1 for negative values too, so it can index an array: -1
// with modulus 60 gives 59, where % alone gives -1.
qsizetype slotOf(qint64 value, qsizetype modulus) {
    const qint64 r = value % modulus;
    return qsizetype(r < 0 ? r + modulus : r);
}

// Puts up to seven bytes and, in the top byte, their count into one integer, so a non-empty short
// value is nonzero and values of different length differ. Longer values give 0.
quint64 packValue(QByteArrayView value) {
    if (value.size() > 7) {
        return 0;
    }
    quint64 packed = 0;
    std::memcpy(&packed, value.data(), std::size_t(value.size()));
    return packed | (quint64(value.size()) << 56);
}

// Copied out with memcpy because text starts at offset 29, which is not aligned for a quint32. The
// result is an index only while length is kLong.
quint32 longIndexOf(const TagFieldCell& cell) {
    quint32 index = 0;
    std::memcpy(&index, cell.text.data(), sizeof index);
    return index;
}

}  // namespace

std::optional<double> fieldNumber(QByteArrayView text) {
    const char* p = text.data();
    const char* end = p + text.size();
    if (p != end && (*p == '-' || *p == '+')) {
        ++p;
    }
    const char* digits = p;
    while (p != end && *p >= '0' && *p <= '9') {
        ++p;
    }
    // count leaves out the point, so it equals the scanned length only for whole numbers: "-61"
    // gives 2 and 2, "12.5" gives 3 and 4.
    qsizetype count = p - digits;
    if (p != end && *p == '.') {
        const char* fraction = ++p;
        while (p != end && *p >= '0' && *p <= '9') {
            ++p;
        }
        if (p == fraction) {
            return std::nullopt;  // "12." is not written by readers; keep it text
        }
        count += p - fraction;
    }
    if (p != end || count == 0) {
        return std::nullopt;
    }
    // Most values are short whole numbers (RSSI, antenna, channel): exact as
    // integers, without the general conversion.
    if (count <= 15 && (p - digits) == count) {
        // Fifteen digits stay below 2^53, so the conversion to double loses nothing.
        qint64 whole = 0;
        for (const char* d = digits; d != end; ++d) {
            whole = whole * 10 + (*d - '0');
        }
        return text.front() == '-' ? -double(whole) : double(whole);
    }
    // from_chars takes no plus sign.
    const char* first = text.data() + (text.front() == '+' ? 1 : 0);
    double value = 0;
    const auto [at, error] = std::from_chars(first, end, value, std::chars_format::fixed);
    if (error != std::errc() || at != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

QByteArray figureText(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) {
        return QByteArray::number(value, 'g', 17);
    }
    return QByteArray(buffer, qsizetype(end - buffer));
}

// The view points into the cell or into this snapshot's table, so both must outlive it, and the
// cell must come from this snapshot for its index to fit.
QByteArrayView TagFieldsSnapshot::last(const TagFieldCell& cell) const {
    if (cell.length == TagFieldCell::kLong) {
        return longValues[longIndexOf(cell)];
    }
    return QByteArrayView(cell.text.data(), cell.length);
}

TagFieldStore::TagFieldStore() = default;
TagFieldStore::~TagFieldStore() = default;

void TagFieldStore::reset(const QStringList& names, qsizetype tags) {
    _names = names;
    _fields.clear();
    _fields.resize(std::size_t(names.size()));
    _chunks.clear();
    _longValues.clear();
    _freeLong.clear();
    _tags = 0;
    if (!names.isEmpty()) {
        for (qsizetype id = 0; id < tags; ++id) {
            addTag();
        }
    }
    // Matters when there are no names: addTag() was not run, yet the tag count must still be
    // right.
    _tags = tags;
}

void TagFieldStore::addTag() {
    if (_names.isEmpty()) {
        ++_tags;
        return;
    }
    const std::size_t perTag = std::size_t(count());
    // A new chunk is due at each multiple of 4096 tags: tag 4095 is the last in chunk 0 and tag
    // 4096 opens chunk 1. Existing cells stay where they are as the store grows.
    if ((_tags & (kChunkSize - 1)) == 0 && std::size_t(_tags >> kChunkShift) == _chunks.size()) {
        _chunks.push_back(
            std::make_unique_for_overwrite<TagFieldCell[]>(std::size_t(kChunkSize) * perTag));
    }
    TagFieldCell* cells = &cellAt(_tags, 0);
    for (std::size_t f = 0; f < perTag; ++f) {
        // The chunk's memory starts uninitialized, so the figures are set here; text can stay as
        // it is because length 0 marks it as holding no value.
        TagFieldCell& c = cells[f];
        c.min = 0;
        c.max = 0;
        c.sum = 0;
        c.numbers = 0;
        c.length = 0;
    }
    ++_tags;
}

void TagFieldStore::setLast(TagFieldCell& cell, QByteArrayView value) {
    if (value.size() <= TagFieldCell::kInline) {
        // The long value this cell owned is released first, because the copy below overwrites the
        // index that leads to it.
        if (cell.length == TagFieldCell::kLong) {
            const quint32 index = longIndexOf(cell);
            _longValues[index] = QByteArray();
            _freeLong.push_back(index);
        }
        std::memcpy(cell.text.data(), value.data(), std::size_t(value.size()));
        cell.length = quint8(value.size());
        return;
    }
    if (cell.length == TagFieldCell::kLong) {
        _longValues[longIndexOf(cell)] = value.toByteArray();
        return;
    }
    quint32 index = 0;
    if (!_freeLong.empty()) {
        index = _freeLong.back();
        _freeLong.pop_back();
        _longValues[index] = value.toByteArray();
    } else {
        index = quint32(_longValues.size());
        _longValues.push_back(value.toByteArray());
    }
    std::memcpy(cell.text.data(), &index, sizeof index);
    cell.length = TagFieldCell::kLong;
}

void TagFieldStore::addValue(qsizetype id, int field, QByteArrayView value, bool newest,
                             qint64 second) {
    Field& f = _fields[std::size_t(field)];
    TagFieldCell& cell = cellAt(id, field);
    // Lines may be counted newest first: only the newest read sets the last value.
    if (newest || !cell.hasValue()) {
        setLast(cell, value);
    }
    ++f.values;
    // The figures take in older reads too: -50 as the newest read, then -61 from an earlier one,
    // leaves the last value at -50 and makes the minimum -61.
    if (f.numeric) {
        if (const std::optional<double> number = fieldNumber(value)) {
            if (cell.numbers == 0) {
                cell.min = *number;
                cell.max = *number;
            } else {
                cell.min = std::min(cell.min, *number);
                cell.max = std::max(cell.max, *number);
            }
            cell.sum += *number;
            ++cell.numbers;
        } else {
            f.numeric = false;  // for good: a field that is sometimes text is text
        }
    }
    countSplit(field, value, second);
}

void TagFieldStore::countSplit(int field, QByteArrayView value, qint64 second) {
    Field& f = _fields[std::size_t(field)];
    if (!f.split) {
        f.split = std::make_unique<Split>();
    }
    Split& s = *f.split;
    // Values of up to seven bytes compare as one integer (bytes and length),
    // longer ones byte by byte; a packed key of 0 stands for "longer".
    const quint64 packed = packValue(value);
    const auto same = [&](std::size_t i) {
        if (packed != 0 || s.packed[i] != 0) {
            return packed == s.packed[i];
        }
        const QByteArray& v = s.values[i];
        return v.size() == value.size() &&
               std::memcmp(v.constData(), value.data(), std::size_t(value.size())) == 0;
    };
    // Reads of one value tend to come in runs: the slot of the last one first.
    const std::size_t known = s.values.size();
    std::size_t slot = s.lastSlot;
    // After an "other" value lastSlot is kOther, which is not below known, so the search runs and
    // no entry past the eighth is compared.
    if (slot >= known || !same(slot)) {
        slot = 0;
        while (slot < known && !same(slot)) {
            ++slot;
        }
    }
    if (slot == known) {
        if (known < std::size_t(kSplitValues)) {
            s.packed[known] = packed;
            s.values.push_back(value.toByteArray());
        } else {
            slot = kOther;
        }
    }
    s.lastSlot = slot;
    ++s.reads[slot];
    if (second != _bucketSecond) {
        _bucketSecond = second;
        _bucket = std::size_t(slotOf(second, kPlotSeconds));
    }
    PlotBucket& b = s.plot[slot][_bucket];
    // Seconds sixty apart share a bucket: 70 and 130 both use bucket 10. A newer second takes the
    // bucket over and restarts its count at one.
    if (b.second == second) {
        ++b.reads;
    } else if (b.second < second) {
        b.second = second;
        b.reads = 1;
    }
    // Otherwise the bucket holds a newer second: this one is out of the plot.
}

QByteArrayView TagFieldStore::last(const TagFieldCell& cell) const {
    if (cell.length == TagFieldCell::kLong) {
        return _longValues[longIndexOf(cell)];
    }
    return QByteArrayView(cell.text.data(), cell.length);
}

int TagFieldStore::splitValueCount(int field) const {
    const Field& f = _fields[std::size_t(field)];
    return f.split ? int(f.split->values.size()) : 0;
}

// Needs a slot below splitValueCount(); kOther has counts but no single value.
QByteArrayView TagFieldStore::splitValue(int field, int slot) const {
    return _fields[std::size_t(field)].split->values[std::size_t(slot)];
}

qint64 TagFieldStore::splitReads(int field, int slot) const {
    const Field& f = _fields[std::size_t(field)];
    return f.split ? f.split->reads[std::size_t(slot)] : 0;
}

std::array<qint64, TagFieldStore::kPlotSeconds> TagFieldStore::splitPlot(int field, int slot,
                                                                         qint64 nowSecond) const {
    std::array<qint64, kPlotSeconds> out{};
    const Field& f = _fields[std::size_t(field)];
    if (!f.split) {
        return out;
    }
    const auto& buckets = f.split->plot[std::size_t(slot)];
    for (int k = 0; k < kPlotSeconds; ++k) {
        // With nowSecond 130, t runs from 71 to 130. A bucket still holding second 70 fails the
        // comparison below and its place stays zero.
        const qint64 t = nowSecond - (kPlotSeconds - 1) + k;
        const PlotBucket& b = buckets[std::size_t(slotOf(t, kPlotSeconds))];
        if (b.second == t) {
            out[std::size_t(k)] = b.reads;
        }
    }
    return out;
}

TagFieldsSnapshot TagFieldStore::snapshot(qsizetype tags) const {
    TagFieldsSnapshot s;
    s.names = _names;
    for (int f = 0; f < count(); ++f) {
        s.numeric.push_back(isNumeric(f));
    }
    if (_names.isEmpty()) {
        return s;
    }
    tags = std::min(tags, _tags);
    const std::size_t perTag = std::size_t(count());
    s.cells.resize(std::size_t(tags) * perTag);
    // Cells are copied chunk by chunk, the last chunk possibly in part: 5000 tags are copied as
    // 4096 and then 904.
    for (qsizetype first = 0; first < tags; first += kChunkSize) {
        const qsizetype n = std::min(kChunkSize, tags - first);
        std::memcpy(&s.cells[std::size_t(first) * perTag],
                    _chunks[std::size_t(first >> kChunkShift)].get(),
                    std::size_t(n) * perTag * sizeof(TagFieldCell));
    }
    // The whole table is copied, free slots included, so the indices in the copied cells still
    // hold.
    s.longValues = _longValues;
    return s;
}

// Chunks count in full even when partly filled: each takes 4096 x 40 = 163840 bytes per field.
std::size_t TagFieldStore::memoryUsage() const {
    std::size_t bytes =
        _chunks.size() * std::size_t(kChunkSize) * std::size_t(count()) * sizeof(TagFieldCell) +
        _chunks.capacity() * sizeof(_chunks[0]) + _fields.capacity() * sizeof(Field) +
        _longValues.capacity() * sizeof(QByteArray) + _freeLong.capacity() * sizeof(quint32);
    for (const QByteArray& value : _longValues) {
        bytes += std::size_t(value.capacity());
    }
    for (const Field& f : _fields) {
        bytes += f.split ? sizeof(Split) : 0;
    }
    return bytes;
}

}  // namespace quillon
