#pragma once

#include "core/notifier.h"
#include "core/registry.h"
#include "model/resp_collection.h"
#include "provider/response_line_filter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quillon {

// Holder of responseDataProvider: all received data. Assembles received chunks
// into lines (or hands them to the terminal model), keeps the response
// collection, the filter and its options. Every change notifies; besides,
// linesAdded(), filterChanged() and cleared() tell which, so a screen that
// shows only the filter is not woken by every received line. GUI thread.
class ResponseDataNotifier : public Notifier {
    Q_OBJECT
public:
    explicit ResponseDataNotifier(Registry& registry);
    ~ResponseDataNotifier() override;

    // The receive entry point: one call per chunk, in arrival order.
    void handleData(QByteArrayView chunk);

    RespCollection& fullCollection() { return _fullCollection; }
    const RespCollection& fullCollection() const { return _fullCollection; }

    // Received bytes not yet part of a finished line.
    QByteArrayView pendingText() const { return _pending.view(); }
    // True while a time-out line is waiting for the receive time-out.
    bool isRxTimeoutPending() const { return _rxTimeoutTimer->isActive(); }

    // The filter: the pattern of the expression in force ("" when none). A
    // pattern that does not compile leaves the previous expression in force.
    // Every write notifies; an option write recompiles the current pattern and
    // notifies once more.
    QString rxFilter() const { return _filter.rxFilter(); }
    void setRxFilter(const QString& pattern);
    bool isFilterCaseSensitive() const { return _filter.isFilterCaseSensitive(); }
    bool isFilterUnicode() const { return _filter.isFilterUnicode(); }
    bool isFilterDotAll() const { return _filter.isFilterDotAll(); }
    void setFilterCaseSensitive(bool value);
    void setFilterUnicode(bool value);
    void setFilterDotAll(bool value);

    // Completes the index of the lines that pass and returns it: indices into
    // fullCollection(), extended as lines arrive rather than re-filtered.
    // Blocks until every line is matched; the screens use passingIndex().
    const std::vector<quint32>& completePassingIndices(bool showCommands) {
        return _filter.completePassingIndices(_fullCollection, showCommands);
    }
    const ResponseLineFilter& filter() const { return _filter; }
    // For the screens: the same index synced to the collection without
    // blocking. Lines recorded before the last filter change are matched
    // newest first in slices of a few milliseconds on the event loop, with
    // filterIndexProgressed() after each slice, so a screen can show the
    // newest passing lines long before the whole collection is filtered.
    const ResponseLineFilter& passingIndex(bool showCommands);

    // Raises linesAdded(), then notifies: lines were appended to the collection.
    void notifyLinesAdded();

signals:
    void filterIndexProgressed();
    void linesAdded();
    // The pattern or an option was written (even to the value it had).
    void filterChanged();
    // The collection is about to be emptied; its lines are still there.
    void aboutToClear();
    // The collection was emptied.
    void cleared();
    // A received chunk went to the terminal model instead of the collection.
    void terminalDataReceived(QByteArrayView chunk);
    // A match of the filter gave up on a line (see ResponseLineFilter); the
    // filter field shows it. Emitted once until the filter or index resets.
    void filterGaveUp();

public:
    // Empties the collection and zeroes both byte counters of the connector;
    // the partial line and the terminal model stay as they are.
    void clearResponseWindow();

    // Writes the whole collection as text to `filePath`, or, without one, to a
    // new file named by the date and time in a folder the user picks. The
    // lines present now are rendered and written on a worker thread; lines
    // arriving meanwhile are not part of it. Completes with true when the file
    // was written, after the message; a cancelled folder choice completes with
    // false without a message. Callers may let it run on by itself.
    QCoro::Task<bool> exportToTxt(std::optional<QString> filePath = std::nullopt,
                                  std::function<void()> onError = {}, bool showSnackBar = true);

private:
    void _responseHandler(QByteArrayView text);
    // Fills _cuts with the lines of `whole` that end after `from`; returns
    // where the unfinished rest begins.
    qsizetype cutLines(QByteArrayView whole, qsizetype from, LineEnding ending);
    // Just past the first separator in `text` that ends the pending line, or -1.
    qsizetype firstLineEnd(QByteArrayView text, LineEnding ending) const;
    void finishChunk(qint64 separatorBytes);
    void notifyFilterChanged();
    void onRxTimeout();
    void onIndexSlice();

    Registry& _registry;
    RespCollection _fullCollection;
    LineBuffer _pending;
    LineBuffer _spare;  // the rest of joined bytes while their lines are recorded
    QTimer* _rxTimeoutTimer = nullptr;
    // The separator _pending was last searched for; none when it holds bytes
    // collected by time-out, which have never been searched.
    LineEnding _searchedFor = LineEnding::none;
    std::vector<std::pair<qsizetype, qsizetype>> _cuts;  // reused: start, length of finished lines
    ResponseLineFilter _filter;
    QTimer* _indexTimer = nullptr;
    bool _indexCommands = false;
};

extern const Entry<ResponseDataNotifier> responseDataProvider;

}  // namespace quillon
