/*
 * Presents the tags of a tally as table rows through _order, which maps each row to a tag id and
 * holds every id from 0 up to its size once. refresh appends rows for new tags and marks a sort as
 * due; startSort has collectSlice gather sort keys on the event loop, in slices when there are
 * many. A small table is then sorted at once, a large one in the thread pool, and applyOrder
 * installs the result. _sorting covers both the slices and the worker, _sortDue remembers a
 * request made meanwhile, and _epoch tells results from before a reset from current ones.
 */
#include "pages/response_pane/tag_table_model.h"

#include "provider/tag_tally_notifier.h"

#include <QDateTime>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>

namespace quillon {

namespace {

using SortItem = TagTableModel::SortItem;

// Compares bytes over the common length, then puts the shorter key first: "E2" comes before
// "E200".
int compareKeys(const SortItem& a, const SortItem& b) {
    const int c = std::memcmp(a.key, b.key, std::min(a.length, b.length));
    if (c != 0) {
        return c;
    }
    return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
}

// By value (unless by tag), then by tag, then by number, so equal rows keep
// one order from sort to sort.
std::vector<quint32> sortedIds(std::vector<SortItem>& items, bool byKey, bool descending) {
    const auto less = [byKey](const SortItem& a, const SortItem& b) {
        if (!byKey && a.value != b.value) {
            return a.value < b.value;
        }
        const int c = compareKeys(a, b);
        return c != 0 ? c < 0 : a.id < b.id;
    };
    // Descending swaps the arguments instead of negating the result, since std::sort needs a
    // strict order in which nothing is less than itself. Ties are reversed too: of two equal rows
    // the higher id comes first.
    if (descending) {
        std::sort(items.begin(), items.end(),
                  [&less](const SortItem& a, const SortItem& b) { return less(b, a); });
    } else {
        std::sort(items.begin(), items.end(), less);
    }
    std::vector<quint32> ids(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        ids[i] = items[i].id;
    }
    return ids;
}

// The row of each tag: what the kept selection needs, so the event loop never
// walks a million rows for it.
std::vector<quint32> rowsOf(const std::vector<quint32>& order) {
    // `order` must hold each id below its size exactly once, because ids serve as indexes here.
    // Order {2, 0, 1} gives {1, 2, 0}: tag 2 is in row 0, tag 0 in row 1 and tag 1 in row 2.
    std::vector<quint32> rowOf(order.size());
    for (std::size_t r = 0; r < order.size(); ++r) {
        rowOf[order[r]] = quint32(r);
    }
    return rowOf;
}

qint64 sortValue(const TagTally& tally, qsizetype id, int column, qint64 nowUs) {
    switch (column) {
        case TagTableModel::countColumn:
            return tally.count(id);
        case TagTableModel::firstSeenColumn:
            return tally.firstSeenUs(id);
        case TagTableModel::lastSeenColumn:
            return tally.lastSeenUs(id);
        case TagTableModel::rateColumn:
            // Rates are compared in whole tenths, the precision shown: 12.34 becomes 123, and
            // rates that round alike are ordered by tag.
            return std::llround(tally.readsPerSecond(id, nowUs) * 10);
        default:
            return 0;
    }
}

// Numbers sort by value, as a 64-bit integer that orders as the doubles do;
// above every finite one come texts (ordered by their bytes), then tags with
// no value.
constexpr qint64 kTextSort = qint64(0x7FF0000000000001);
// A positive double keeps its bits, which already order as integers. A negative one has its bits
// other than the sign inverted, because a larger magnitude must sort lower: -2.0 comes below -1.0.
// Infinity gives 0x7FF0000000000000, one below kTextSort.
qint64 numberSort(double value) {
    quint64 bits = std::bit_cast<quint64>(value);
    bits = (bits >> 63) != 0 ? ~bits : bits | (quint64(1) << 63);
    return qint64(bits ^ (quint64(1) << 63));
}

QString figure(double value) {
    return QString::fromLatin1(figureText(value));
}

// The mean in two decimals at most: a column of figures, not of digits.
QString meanText(double value) {
    // Two decimals guarantee a point in a finite figure, so stripping zeros cannot eat into the
    // whole part: "100.00" becomes "100." and then "100". A mean of -0.001 ends as "-0", which is
    // shown as "0".
    QString text = QString::number(value, 'f', 2);
    while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString timeText(qint64 us) {
    // Rounds down on both sides of zero, where plain division would round negative times up: -1500
    // us becomes -2 ms, not -1.
    const qint64 ms = us >= 0 ? us / 1000 : -((-us + 999) / 1000);
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss.zzz"));
}

}  // namespace

TagTableModel::TagTableModel(TagTallyNotifier* tags, QObject* parent)
    : QAbstractTableModel(parent), _tags(tags) {
    connect(_tags, &TagTallyNotifier::tallyReset, this, &TagTableModel::onTallyReset);
    connect(&_watcher, &QFutureWatcherBase::finished, this, &TagTableModel::onSortFinished);
    _collectTimer.setSingleShot(true);
    // With no interval, the next slice runs when the event loop comes round again, so input and
    // painting get their turn between slices.
    _collectTimer.setInterval(0);
    connect(&_collectTimer, &QTimer::timeout, this, &TagTableModel::collectSlice);
    // A copy, not a live count: columnCount may change only within a model reset, so onTallyReset
    // renews it there.
    _fieldCount = _tags->tally().fields().count();
}

TagTableModel::~TagTableModel() = default;

int TagTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_order.size());
}

int TagTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kFixedColumns + _fieldCount;
}

QString TagTableModel::text(int row, int column) const {
    if (row < 0 || std::size_t(row) >= _order.size()) {
        return {};
    }
    const TagTally& tally = _tags->tally();
    const qsizetype id = _order[std::size_t(row)];
    // An id the tally does not have gives a blank cell instead of a read past its tags.
    if (id >= tally.tagCount()) {
        return {};
    }
    switch (column) {
        case tagColumn:
            return QString::fromLatin1(tally.tag(id));
        case countColumn:
            return QString::number(tally.count(id));
        case firstSeenColumn:
            return timeText(tally.firstSeenUs(id));
        case lastSeenColumn:
            return timeText(tally.lastSeenUs(id));
        case rateColumn:
            return QString::number(tally.readsPerSecond(id, _nowUs), 'f', 1);
        default:
            return fieldText(id, fieldOf(column), false);
    }
}

// "-61 (-70...-58)" for a field of numbers (the last value alone while it is
// the only one); `full` names every figure, the mean too.
QString TagTableModel::fieldText(qsizetype id, int field, bool full) const {
    const TagFieldStore& fields = _tags->tally().fields();
    if (field < 0 || field >= fields.count()) {
        return {};
    }
    const TagFieldCell& cell = fields.cell(id, field);
    if (!cell.hasValue()) {
        return {};
    }
    const QString last = QString::fromLatin1(fields.last(cell));
    // A field of numbers may still have a cell without any; the text read last then stands for it.
    if (!fields.isNumeric(field) || cell.numbers == 0) {
        return last;
    }
    if (full) {
        return QStringLiteral("last %1, min %2, mean %3, max %4 (%5 values)")
            .arg(last, figure(cell.min), meanText(cell.mean()), figure(cell.max))
            .arg(cell.numbers);
    }
    // Equal bounds mean that the same number came each time, so a range would add nothing.
    if (cell.min == cell.max) {
        return last;
    }
    return QStringLiteral("%1 (%2...%3)").arg(last, figure(cell.min), figure(cell.max));
}

QVariant TagTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return text(index.row(), index.column());
    }
    const int field = fieldOf(index.column());
    // The tooltip spells out what the short cell text leaves away; the fixed columns have none.
    if (role == Qt::ToolTipRole && field >= 0) {
        const qsizetype id = _order[std::size_t(index.row())];
        if (id < _tags->tally().tagCount()) {
            return fieldText(id, field, true);
        }
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        const TagFieldStore& fields = _tags->tally().fields();
        const bool number = index.column() == countColumn || index.column() == rateColumn ||
                            (field >= 0 && field < fields.count() && fields.isNumeric(field));
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    return {};
}

QVariant TagTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
        case tagColumn:
            return QStringLiteral("Tag");
        case countColumn:
            return QStringLiteral("Count");
        case firstSeenColumn:
            return QStringLiteral("First seen");
        case lastSeenColumn:
            return QStringLiteral("Last seen");
        case rateColumn:
            return QStringLiteral("Reads/s");
        default: {
            const int field = fieldOf(section);
            const TagFieldStore& fields = _tags->tally().fields();
            return field >= 0 && field < fields.count() ? fields.names()[field] : QVariant();
        }
    }
}

void TagTableModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount()) {
        return;
    }
    _sortColumn = column;
    _sortOrder = order;
    // Recorded before anything starts. If a worker is still sorting, the request waits in _sortDue
    // and onSortFinished takes it up.
    _sortDue = true;
    if (_collect.active) {
        // Keys of the old column are no use: start over with the new one.
        stopCollecting();
    }
    if (!_sorting) {
        startSort();
    }
}

bool TagTableModel::isSorted() const {
    const TagTally& tally = _tags->tally();
    // Compares the reads and tags of the applied order with the tally's, so a single read since
    // then makes this false until the next sort.
    return !_sorting && !_sortDue && _orderReads == tally.readCount() &&
           qsizetype(_order.size()) == tally.tagCount();
}

void TagTableModel::refresh(qint64 nowUs) {
    _nowUs = nowUs;
    // New rows must exist before the change below is announced, as its range runs to the last row.
    appendNewTags();
    const qint64 reads = _tags->tally().readCount();
    if (reads != _readsSeen) {
        _readsSeen = reads;
        _sortDue = true;
    }
    if (_sortColumn == rateColumn && !_order.empty()) {
        _sortDue = true;  // rates fall as time passes
    }
    if (!_order.empty()) {
        // Views repaint only the rows they show.
        emit dataChanged(index(0, countColumn), index(rowCount() - 1, columnCount() - 1),
                         {Qt::DisplayRole, Qt::ToolTipRole});
    }
    // During a sort _sortDue stays set, so however many refreshes pass, one further sort follows.
    if (_sortDue && !_sorting) {
        startSort();
    }
}

void TagTableModel::appendNewTags() {
    const qsizetype tags = _tags->tally().tagCount();
    const auto rows = qsizetype(_order.size());
    if (tags <= rows) {
        return;
    }
    // Ids run on without gaps, so a new tag's row equals its id until it is sorted: with 3 rows
    // and 5 tags, rows 3 and 4 are inserted for ids 3 and 4. applyOrder relies on this for tags
    // newer than the sort.
    beginInsertRows({}, int(rows), int(tags - 1));
    for (qsizetype id = rows; id < tags; ++id) {
        _order.push_back(quint32(id));
    }
    endInsertRows();
}

void TagTableModel::startSort() {
    // Gives each id about to be collected a row, so the order that comes back is never longer than
    // _order.
    appendNewTags();
    // Cleared before collecting, so that a request made while the sort runs sets it again and is
    // not lost.
    _sortDue = false;
    const TagTally& tally = _tags->tally();
    const auto n = std::size_t(tally.tagCount());
    _collect.active = true;
    // Reserved, not filled: the pages are first touched slice by slice.
    _collect.items.reserve(n);
    _collect.count = n;
    // Column, direction and time are fixed for the whole collection; keys from different slices
    // could not be compared otherwise.
    _collect.column = _sortColumn;
    _collect.descending = _sortOrder == Qt::DescendingOrder;
    _collect.nowUs = _nowUs;
    _collect.reads = tally.readCount();
    // A small table is collected and sorted within this call, so _sorting need not be set.
    if (n <= std::size_t(kSortInPlace)) {
        collectSlice();
        return;
    }
    _sorting = true;
    collectSlice();
}

void TagTableModel::collectSlice() {
    if (!_collect.active) {
        return;
    }
    // The tally keeps counting between slices; the keys then come from a
    // little later than `reads` says, and the next refresh sorts again.
    const TagTally& tally = _tags->tally();
    const std::size_t n = _collect.count;
    const bool inPlace = n <= std::size_t(kSortInPlace);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kCollectSliceMs);
    constexpr std::size_t kStep = 2048;
    std::vector<SortItem>& items = _collect.items;
    // The items gathered so far tell where to resume, as they are added in id order.
    std::size_t id = items.size();
    while (id < n) {
        // The clock is read once per block, not per tag. Of 5000 ids taken in slices, blocks end
        // at 2048, 4096 and 5000. At least one block is done in each call, so collecting advances
        // even when a block outlasts the deadline.
        const std::size_t stop = inPlace ? n : std::min(n, id + kStep);
        for (; id < stop; ++id) {
            items.push_back(
                sortItem(qsizetype(id), _collect.column, _collect.nowUs, _collect.descending));
        }
        if (id < n && Clock::now() >= deadline) {
            break;
        }
    }
    if (id < n) {
        _collectTimer.start();
        return;
    }
    std::vector<SortItem> sortItems = std::move(items);
    // Moving the vector leaves the blocks where they are on the heap, so the key pointers in the
    // items still hold.
    std::vector<std::unique_ptr<char[]>> texts = std::move(_collect.texts);
    const bool byKey = _collect.column == tagColumn;
    const bool descending = _collect.descending;
    const qint64 reads = _collect.reads;
    // Ends the collection before the sort is handed on. What is needed later has been taken out
    // above, as this clears it.
    _collect = Collecting{};
    if (inPlace) {
        std::vector<quint32> order = sortedIds(sortItems, byKey, descending);
        // No inverse is passed; applyOrder works it out only if there are persistent indexes to
        // move.
        applyOrder(std::move(order), {}, reads);
        emit sorted();
        return;
    }
    // Shared pointers make the lambda copyable, as a std::function requires: a QPromise and the
    // unique_ptr blocks can only be moved.
    auto promise = std::make_shared<QPromise<std::shared_ptr<SortResult>>>();
    _watcher.setFuture(promise->future());
    promise->start();
    // The worker reads only its own copy and the key bytes it keeps alive.
    QThreadPool::globalInstance()->start(
        [promise, items = std::move(sortItems), keep = tally.keepKeys(),
         texts = std::make_shared<decltype(texts)>(std::move(texts)), byKey, descending,
         epoch = _epoch, reads]() mutable {
            auto result = std::make_shared<SortResult>();
            result->order = sortedIds(items, byKey, descending);
            // Swapping with an empty vector frees the items at once, before the inverse needs
            // memory; clear would keep the capacity.
            std::vector<SortItem>().swap(items);
            result->rowOf = rowsOf(result->order);
            result->epoch = epoch;
            result->reads = reads;
            promise->addResult(std::move(result));
            promise->finish();
        });
}

// Makes the key of one tag. A fixed column takes a number and the tag's own bytes; a field takes
// its last value, as a number if it parses as one, else as text. This is decided for each value,
// so a mixed field sorts numbers before texts when ascending.
TagTableModel::SortItem TagTableModel::sortItem(qsizetype id, int column, qint64 nowUs,
                                                bool descending) {
    const TagTally& tally = _tags->tally();
    const int field = fieldOf(column);
    if (field < 0) {
        // The view points at the tally's bytes without copying them; keepKeys holds them for the
        // worker.
        const QByteArrayView key = tally.tag(id);
        return {sortValue(tally, id, column, nowUs), key.data(), quint32(key.size()), quint32(id)};
    }
    const TagFieldStore& fields = tally.fields();
    const TagFieldCell* cell = field < fields.count() ? &fields.cell(id, field) : nullptr;
    if (!cell || !cell->hasValue()) {
        // Last in either order.
        const qint64 none =
            descending ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        return {none, "", 0, quint32(id)};
    }
    const QByteArrayView value = fields.last(*cell);
    if (const std::optional<double> number = fieldNumber(value)) {
        return {numberSort(*number), "", 0, quint32(id)};
    }
    // The text is copied because the tally goes on counting while the worker sorts.
    return {kTextSort, keepText(value), quint32(value.size()), quint32(id)};
}

// Copies a text into blocks that are never resized, so pointers given out earlier stay valid as
// more are added. With 65000 bytes used, a text of 1000 would pass 65536 and opens a new block;
// one longer than a block gets a block of its own length.
const char* TagTableModel::keepText(QByteArrayView text) {
    constexpr std::size_t kBlock = 64 * 1024;
    const auto length = std::size_t(text.size());
    auto& blocks = _collect.texts;
    if (blocks.empty() || _collect.textUsed + length > kBlock) {
        blocks.push_back(std::make_unique_for_overwrite<char[]>(std::max(kBlock, length)));
        _collect.textUsed = 0;
    }
    char* at = blocks.back().get() + _collect.textUsed;
    std::memcpy(at, text.data(), length);
    _collect.textUsed += length;
    return at;
}

void TagTableModel::stopCollecting() {
    // While a worker runs, `active` is already false and _sorting is left set; clearing it would
    // let a second sort start beside the first.
    if (_collect.active) {
        _collectTimer.stop();
        _collect = Collecting{};
        _sorting = false;
    }
}

void TagTableModel::onSortFinished() {
    _sorting = false;
    // A cancelled future has no result to ask for, so the count is checked first.
    const auto result = _watcher.future().resultCount() > 0 ? _watcher.result() : nullptr;
    if (result && result->epoch == _epoch) {
        applyOrder(std::move(result->order), result->rowOf, result->reads);
        emit sorted();
    }
    // Also reached after a result was dropped for its epoch, so sorting resumes for the tags
    // counted since the reset.
    if (_sortDue) {
        startSort();
    }
}

void TagTableModel::applyOrder(std::vector<quint32> order, const std::vector<quint32>& rowOf,
                               qint64 reads) {
    _orderReads = reads;
    // Tags counted since the sort began stay at the end until the next one.
    const std::size_t sortedRows = order.size();
    const std::size_t rows = _order.size();
    // If 1000 tags were sorted and there are 1003 rows now, ids 1000 to 1002 are added in that
    // order.
    for (std::size_t id = sortedRows; id < rows; ++id) {
        order.push_back(quint32(id));
    }
    const QModelIndexList from = persistentIndexList();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    if (!from.isEmpty()) {
        const std::vector<quint32> inverse = rowOf.empty() ? rowsOf(order) : std::vector<quint32>();
        const std::vector<quint32>& rowOfId = rowOf.empty() ? inverse : rowOf;
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& p : from) {
            // The index still carries a row of the old order, so its id must be looked up before
            // the swap below.
            const quint32 id = _order[std::size_t(p.row())];
            // A worker's inverse covers only the tags it sorted. A later one sits at the row equal
            // to its id: after a sort of 1000, id 1001 is in row 1001.
            const quint32 row = id < rowOfId.size() ? rowOfId[id] : id;
            to.append(index(int(row), p.column()));
        }
        _order.swap(order);
        changePersistentIndexList(from, to);
    } else {
        _order.swap(order);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TagTableModel::onTallyReset() {
    beginResetModel();
    _order.clear();
    // Changed between beginResetModel and endResetModel, because the new pattern may have other
    // fields and so another number of columns.
    _fieldCount = _tags->tally().fields().count();
    // The sort column may have been a field that is gone; the table then sorts by count, highest
    // first.
    if (_sortColumn >= kFixedColumns + _fieldCount) {
        _sortColumn = countColumn;
        _sortOrder = Qt::DescendingOrder;
    }
    // No read count equals -1, so the next refresh marks a sort as due even if the tally has no
    // reads yet.
    _readsSeen = -1;
    _orderReads = 0;  // no tags: in order
    _sortDue = false;
    ++_epoch;  // a sort still running is of tags that are gone
    stopCollecting();
    endResetModel();
}

}  // namespace quillon
