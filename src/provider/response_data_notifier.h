#pragma once

#include "core/notifier.h"
#include "core/registry.h"
#include "model/resp_collection.h"
#include "model/view_settings.h"
#include "provider/line_assembler.h"
#include "provider/received_tally.h"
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

class CommSettingsNotifier;

// Holder of responseDataProvider: the one source of received lines. Routes
// each chunk to the terminal model or to the line assembler, owns the
// response collection and the filter index, and announces what changed:
// linesAppended(first, last) for new lines, linesReset() when every row must
// be read again (clear, filter change, a view setting that changes how rows
// look or which are listed), filterIndexProgressed() while an older
// part is filtered. Every consumer reads the lines through this holder. The
// generic changed() follows appends and the filter and clear operations for
// the settings-style listeners; no screen listens to it for received data.
// GUI thread.
class ResponseDataNotifier : public Notifier {
    Q_OBJECT
public:
    explicit ResponseDataNotifier(Registry& registry);
    ~ResponseDataNotifier() override;

    // The receive entry point: one call per chunk, in arrival order.
    void handleData(QByteArrayView chunk);
    // The entry of a sent command: records it and announces it like a line.
    void addCommand(QStringView text, LineEnding lineEnding);

    RespCollection& fullCollection() { return _fullCollection; }
    const RespCollection& fullCollection() const { return _fullCollection; }

    // Received bytes not yet part of a finished line.
    QByteArrayView pendingText() const { return _assembler.pendingText(); }
    // Up to date when linesAppended() is raised; zero again at cleared().
    const ReceivedTally& receivedTally() const { return _tally; }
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
    // Blocks until every line is matched; the screens use syncPassingIndex().
    const std::vector<quint32>& completePassingIndices(bool showCommands) {
        return _filter.completePassingIndices(_fullCollection, showCommands);
    }
    const ResponseLineFilter& filter() const { return _filter; }
    // For the screens: brings the index up to the collection without
    // blocking. Lines recorded before the last filter change are matched
    // newest first in slices of a few milliseconds on the event loop, with
    // filterIndexProgressed() after each slice, so a screen can show the
    // newest passing lines long before the whole collection is filtered.
    // Screens call it from their state sync, then read filter().
    const ResponseLineFilter& syncPassingIndex(bool showCommands);
    // The former name of syncPassingIndex(), kept for its callers.
    const ResponseLineFilter& passingIndex(bool showCommands) {
        return syncPassingIndex(showCommands);
    }

    // Announces the lines written straight into fullCollection() since the
    // last notice, then notifies.
    void notifyLinesAdded();

signals:
    // Lines [first, last] were appended to the collection.
    void linesAppended(qsizetype first, qsizetype last);
    // Every row must be read again: the collection was cleared, the filter
    // changed, or a view setting that changes the rows did (time stamps,
    // hexadecimal, sent commands shown, line-ending marks, font size, the
    // number of lines listed); the screens read the settings then.
    void linesReset();
    void filterIndexProgressed();
    // Raised with every linesAppended(), for listeners that need no range.
    void linesAdded();
    // The pattern or an option was written (even to the value it had).
    void filterChanged();
    // The collection is about to be emptied; its lines are still there.
    void aboutToClear();
    // The collection was emptied.
    void cleared();
    // A received chunk went to the terminal model instead of the collection.
    void terminalDataReceived(QByteArrayView chunk);
    // Every received chunk, in line or terminal mode, after it was handled.
    void chunkReceived(QByteArrayView chunk);
    // A match of the filter gave up on a line (see ResponseLineFilter); the
    // filter field shows it. Emitted once until the filter or index resets.
    void filterGaveUp();

public:
    // Empties the collection; the connector zeroes its byte counters on
    // cleared(). The partial line and the terminal model stay as they are.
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
    // Announces the lines from `first` to the end of the collection, if any.
    void announceFrom(qsizetype first);
    void notifyFilterChanged();
    void onRxTimeout();
    void onViewSettingsChanged(const ViewSettings& now);
    void onIndexSlice();

    Registry& _registry;
    // Read per received chunk; a holder lives as long as the registry.
    CommSettingsNotifier* _comm = nullptr;
    RespCollection _fullCollection;
    LineAssembler _assembler;
    QTimer* _rxTimeoutTimer = nullptr;
    // Lines before this one were announced (in the collection of that
    // generation); notifyLinesAdded() starts after it.
    qsizetype _announced = 0;
    ReceivedTally _tally;
    ViewSettings _shownSettings;  // as last announced to the screens
    quint64 _announcedGeneration = 0;
    ResponseLineFilter _filter;
    QTimer* _indexTimer = nullptr;
    bool _indexCommands = false;
};

extern const Entry<ResponseDataNotifier> responseDataProvider;

}  // namespace quillon
