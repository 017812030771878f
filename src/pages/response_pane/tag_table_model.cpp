#include "pages/response_pane/tag_table_model.h"

#include "provider/tag_tally_notifier.h"

#include <QDateTime>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace quillon {

namespace {

using SortItem = TagTableModel::SortItem;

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
            return std::llround(tally.readsPerSecond(id, nowUs) * 10);
        default:
            return 0;
    }
}

QString timeText(qint64 us) {
    const qint64 ms = us >= 0 ? us / 1000 : -((-us + 999) / 1000);
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss.zzz"));
}

}  // namespace

TagTableModel::TagTableModel(TagTallyNotifier* tags, QObject* parent)
    : QAbstractTableModel(parent), _tags(tags) {
    connect(_tags, &TagTallyNotifier::tallyReset, this, &TagTableModel::onTallyReset);
    connect(&_watcher, &QFutureWatcherBase::finished, this, &TagTableModel::onSortFinished);
    _collectTimer.setSingleShot(true);
    _collectTimer.setInterval(0);
    connect(&_collectTimer, &QTimer::timeout, this, &TagTableModel::collectSlice);
}

TagTableModel::~TagTableModel() = default;

int TagTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_order.size());
}

int TagTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QString TagTableModel::text(int row, int column) const {
    if (row < 0 || std::size_t(row) >= _order.size()) {
        return {};
    }
    const TagTally& tally = _tags->tally();
    const qsizetype id = _order[std::size_t(row)];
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
            return {};
    }
}

QVariant TagTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumns) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return text(index.row(), index.column());
    }
    if (role == Qt::TextAlignmentRole) {
        const bool number = index.column() == countColumn || index.column() == rateColumn;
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
        default:
            return {};
    }
}

void TagTableModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= kColumns) {
        return;
    }
    _sortColumn = column;
    _sortOrder = order;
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
    return !_sorting && !_sortDue && _orderReads == tally.readCount() &&
           qsizetype(_order.size()) == tally.tagCount();
}

void TagTableModel::refresh(qint64 nowUs) {
    _nowUs = nowUs;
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
        emit dataChanged(index(0, countColumn), index(rowCount() - 1, rateColumn),
                         {Qt::DisplayRole});
    }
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
    beginInsertRows({}, int(rows), int(tags - 1));
    for (qsizetype id = rows; id < tags; ++id) {
        _order.push_back(quint32(id));
    }
    endInsertRows();
}

void TagTableModel::startSort() {
    appendNewTags();
    _sortDue = false;
    const TagTally& tally = _tags->tally();
    const auto n = std::size_t(tally.tagCount());
    _collect.active = true;
    // Reserved, not filled: the pages are first touched slice by slice.
    _collect.items.reserve(n);
    _collect.count = n;
    _collect.column = _sortColumn;
    _collect.descending = _sortOrder == Qt::DescendingOrder;
    _collect.nowUs = _nowUs;
    _collect.reads = tally.readCount();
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
    std::size_t id = items.size();
    while (id < n) {
        const std::size_t stop = inPlace ? n : std::min(n, id + kStep);
        for (; id < stop; ++id) {
            const QByteArrayView key = tally.tag(qsizetype(id));
            items.push_back({sortValue(tally, qsizetype(id), _collect.column, _collect.nowUs),
                             key.data(), quint32(key.size()), quint32(id)});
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
    const bool byKey = _collect.column == tagColumn;
    const bool descending = _collect.descending;
    const qint64 reads = _collect.reads;
    _collect = Collecting{};
    if (inPlace) {
        std::vector<quint32> order = sortedIds(sortItems, byKey, descending);
        applyOrder(std::move(order), {}, reads);
        emit sorted();
        return;
    }
    auto promise = std::make_shared<QPromise<std::shared_ptr<SortResult>>>();
    _watcher.setFuture(promise->future());
    promise->start();
    // The worker reads only its own copy and the key bytes it keeps alive.
    QThreadPool::globalInstance()->start([promise, items = std::move(sortItems),
                                          keep = tally.keepKeys(), byKey, descending,
                                          epoch = _epoch, reads]() mutable {
        auto result = std::make_shared<SortResult>();
        result->order = sortedIds(items, byKey, descending);
        std::vector<SortItem>().swap(items);
        result->rowOf = rowsOf(result->order);
        result->epoch = epoch;
        result->reads = reads;
        promise->addResult(std::move(result));
        promise->finish();
    });
}

void TagTableModel::stopCollecting() {
    if (_collect.active) {
        _collectTimer.stop();
        _collect = Collecting{};
        _sorting = false;
    }
}

void TagTableModel::onSortFinished() {
    _sorting = false;
    const auto result = _watcher.future().resultCount() > 0 ? _watcher.result() : nullptr;
    if (result && result->epoch == _epoch) {
        applyOrder(std::move(result->order), result->rowOf, result->reads);
        emit sorted();
    }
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
            const quint32 id = _order[std::size_t(p.row())];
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
    _readsSeen = -1;
    _orderReads = 0;  // no tags: in order
    _sortDue = false;
    ++_epoch;  // a sort still running is of tags that are gone
    stopCollecting();
    endResetModel();
}

}  // namespace quillon
