#pragma once

#include <QAbstractTableModel>
#include <QFutureWatcher>
#include <QTimer>

#include <memory>
#include <vector>

namespace quillon {

class TagTallyNotifier;

// The rows of the tag table: one per tag of the tally, with the columns
// "Tag", "Count", "First seen", "Last seen" and "Reads/s", then one per field
// of the pattern, named after it: its last value, for a field of numbers with
// its range, "-61 (-70...-58)" (the mean in the cell's tool tip); sorted by a
// field, numbers come in numeric order before texts, and tags without a value
// last either way. Values are read
// from the tally when shown; the model keeps only the order of the rows.
// refresh() appends new tags and, when counts changed, sorts again: a few
// thousand tags at once; more are copied out of the tally in slices of a few
// milliseconds and sorted on a worker thread, so a million tags never hold
// the event loop. Until a sort lands, new tags stand at the end. Event loop
// thread.
class TagTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        tagColumn,
        countColumn,
        firstSeenColumn,
        lastSeenColumn,
        rateColumn,
        kFixedColumns  // the fields' columns follow
    };
    // Up to this many tags are sorted on the event loop itself.
    static constexpr int kSortInPlace = 20'000;
    // The longest a slice of copying sort keys holds the event loop.
    static constexpr int kCollectSliceMs = 4;

    explicit TagTableModel(TagTallyNotifier* tags, QObject* parent = nullptr);
    ~TagTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Brings the rows up to date with the tally as of `nowUs` (microseconds
    // since the epoch; the reads per second are counted up to it).
    void refresh(qint64 nowUs);

    int sortColumn() const { return _sortColumn; }
    Qt::SortOrder sortOrder() const { return _sortOrder; }
    // A sort runs on the worker thread.
    bool isSorting() const { return _sorting; }
    // The rows stand in the order asked for, taken from the tally as it is
    // now (its tags and reads; the reads per second change with time alone).
    bool isSorted() const;
    // The text of a cell as shown.
    QString text(int row, int column) const;
    // The field shown in `column`, or -1 for the fixed columns.
    int fieldOf(int column) const {
        return column >= kFixedColumns && column < kFixedColumns + _fieldCount
                   ? column - kFixedColumns
                   : -1;
    }

signals:
    // A sort finished and the rows were put in its order.
    void sorted();

private:
public:
    // One tag's sort key, copied out of the tally.
    struct SortItem {
        qint64 value;
        const char* key;
        quint32 length;
        quint32 id;
    };

private:
    struct SortResult {
        std::vector<quint32> order;
        std::vector<quint32> rowOf;  // the row of each tag in `order`
        quint64 epoch = 0;
        qint64 reads = 0;  // of the tally when the sort keys were taken
    };

    void onTallyReset();
    QString fieldText(qsizetype id, int field, bool full) const;
    SortItem sortItem(qsizetype id, int column, qint64 nowUs, bool descending);
    const char* keepText(QByteArrayView text);
    void appendNewTags();
    void startSort();
    void collectSlice();
    void stopCollecting();
    void applyOrder(std::vector<quint32> order, const std::vector<quint32>& rowOf, qint64 reads);
    void onSortFinished();

    TagTallyNotifier* _tags;
    std::vector<quint32> _order;  // tag number of each row
    int _fieldCount = 0;          // columns after the fixed ones, as of the last reset
    int _sortColumn = countColumn;
    Qt::SortOrder _sortOrder = Qt::DescendingOrder;
    qint64 _nowUs = 0;
    qint64 _readsSeen = -1;
    qint64 _orderReads = -1;  // the tally's reads when the rows' order was taken
    bool _sortDue = false;
    bool _sorting = false;
    quint64 _epoch = 0;  // bumped when the tally is reset; older sorts are dropped
    // Sort keys being copied, slice by slice, before the worker sorts them.
    struct Collecting {
        bool active = false;
        std::vector<SortItem> items;
        std::size_t count = 0;  // tags to copy
        int column = 0;
        bool descending = false;
        qint64 nowUs = 0;
        qint64 reads = 0;
        // Copies of the field values being sorted by: the tally changes its own.
        std::vector<std::unique_ptr<char[]>> texts;
        std::size_t textUsed = 0;
    } _collect;
    QTimer _collectTimer;
    QFutureWatcher<std::shared_ptr<SortResult>> _watcher;
};

}  // namespace quillon
