/*
 * Routes each received chunk either to the terminal or through the line assembler into
 * _fullCollection, keeps the byte tally and tells the screens what changed. Lines end at a
 * separator or, without one, after a silence; both ways meet in announceFrom(), which records how
 * far the collection has been announced. That count and the collection's generation let
 * notifyLinesAdded() find lines that were added directly. The filter's index is built in short
 * slices on a timer, so matching shares the event loop with input. Clearing and exporting work on
 * the same collection.
 */
#include "provider/response_data_notifier.h"

#include "core/logging_notifier.h"
#include "core/snack_bar_state_notifier.h"
#include "provider/comm_settings_notifier.h"
#include "provider/export_flow.h"
#include "provider/response_export.h"
#include "provider/terminal_model.h"
#include "provider/view_settings_notifier.h"
#include "shared/helpers.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace quillon {

namespace {
// How many bytes a line's ending took.
constexpr qint64 endingLength(LineEnding ending) {
    return ending == LineEnding::crlf ? 2 : ending == LineEnding::none ? 0 : 1;
}
}  // namespace

ResponseDataNotifier::ResponseDataNotifier(Registry& registry)
    : _registry(registry),
      _comm(registry.read(commSettingProvider)),
      _rxTimeoutTimer(new QTimer(this)),
      _indexTimer(new QTimer(this)) {
    _rxTimeoutTimer->setSingleShot(true);
    _indexTimer->setSingleShot(true);
    connect(_indexTimer, &QTimer::timeout, this, &ResponseDataNotifier::onIndexSlice);
    connect(_rxTimeoutTimer, &QTimer::timeout, this, &ResponseDataNotifier::onRxTimeout);
    // The line store on disk failed: received lines now go to memory. Said once,
    // after the chunk being recorded.
    _fullCollection.setNoticeHandler([this](const QString& notice) {
        appLogger(_registry)->warn("{}", notice.toStdString());
        QTimer::singleShot(0, this,
                           [this, notice] { _registry.read(snackBarProvider)->showError(notice); });
    });
    // Settings that change every row reach the screens as a reset, the one
    // notice that says "read every row again".
    ViewSettingsNotifier* view = registry.read(viewSettingProvider);
    _shownSettings = view->settings();
    connect(view, &Notifier::changed, this,
            [this, view] { onViewSettingsChanged(view->settings()); });
    // The timers are children of this holder and may already be deleted when the registry runs
    // this, so they are held by QPointer.
    registry.onDispose(
        [timer = QPointer<QTimer>(_rxTimeoutTimer), index = QPointer<QTimer>(_indexTimer)] {
            if (timer) {
                timer->stop();
            }
            if (index) {
                index->stop();
            }
        });
}

ResponseDataNotifier::~ResponseDataNotifier() = default;

void ResponseDataNotifier::handleData(QByteArrayView chunk) {
    // Read for each chunk, so a changed setting takes effect with the next one.
    if (_comm->settings().terminalEmulation) {
        // The terminal's share of the stream leaves the hallway here.
        emit terminalDataReceived(chunk);
        _registry.read(terminalProvider)->value()->write(chunk);
    } else {
        _responseHandler(chunk);
    }
    // Sent in both modes and after the chunk was handled, so listeners find its finished lines
    // already recorded. The chunk is only a view; whoever keeps the bytes must copy them.
    emit chunkReceived(chunk);
}

void ResponseDataNotifier::_responseHandler(QByteArrayView text) {
    const CommSettings& settings = _comm->settings();
    const LineEnding ending = settings.rxLineEnding;
    // Without a separator, silence ends a line: each chunk restarts the timer. With a time-out of
    // 50 ms, chunks at 0 and 30 ms become one line at about 80 ms.
    if (ending == LineEnding::none) {
        _rxTimeoutTimer->stop();
        _assembler.collect(text);
        // A negative stored time-out behaves as 0: the first free turn of the loop.
        _rxTimeoutTimer->start(std::max(0, settings.rxTimeout));
        return;
    }
    const qsizetype first = _fullCollection.size();
    const qsizetype pendingBefore = _assembler.pendingText().size();
    const qsizetype lines = _assembler.feed(text, ending, _fullCollection, currentTimestampUs());
    if (lines > 0) {
        // Every byte that left the pending text belongs to a finished line or
        // its separator.
        const qint64 finished = pendingBefore + text.size() - _assembler.pendingText().size();
        // With CRLF, 3 pending bytes and the chunk "D\r\nEF" of 5, 2 bytes stay pending: 3 + 5 - 2
        // = 6 are finished, 2 of them separator, so the tally gains 4 line bytes.
        const qint64 separators = qint64(lines) * endingLength(ending);
        _tally.lines += lines;
        _tally.bytes += finished - separators;
        _tally.separatorBytes += separators;
        announceFrom(first);
    }
}

// Announced like a received line but left out of _tally, which counts received data only.
void ResponseDataNotifier::addCommand(QStringView text, LineEnding lineEnding) {
    const qsizetype first = _fullCollection.size();
    _fullCollection.addCommand(text, lineEnding);
    announceFrom(first);
}

// Announces the lines from `first` to the end. The generation and size are stored before any
// signal goes out, so a listener that calls notifyLinesAdded() does not count the same lines
// again. They are stored even when there is nothing to announce.
void ResponseDataNotifier::announceFrom(qsizetype first) {
    _announcedGeneration = _fullCollection.generation();
    const qsizetype size = _fullCollection.size();
    _announced = size;
    if (first >= size) {
        return;
    }
    // The range includes its last index: first = 10 with 13 lines gives 10 to 12.
    emit linesAppended(first, size - 1);
    emit linesAdded();
    notifyListeners();
}

void ResponseDataNotifier::notifyLinesAdded() {
    // Cleared behind the holder's back: nothing announced before is there.
    const bool cleared = _fullCollection.generation() != _announcedGeneration;
    // With 10 lines announced and 13 present, counting starts at 10; after a clear it starts at 0.
    // The generation must be compared before announceFrom() overwrites the stored one.
    const qsizetype first = cleared ? 0 : std::min(_announced, _fullCollection.size());
    // Not the receive path: these lines are tallied one by one.
    for (qsizetype i = first; i < _fullCollection.size(); ++i) {
        if (_fullCollection.isCommandAt(i)) {
            continue;
        }
        ++_tally.lines;
        _tally.bytes += _fullCollection.bytesAt(i).size();
        _tally.separatorBytes += endingLength(_fullCollection.lineEndingAt(i));
    }
    announceFrom(first);
}

// A new filter can change which rows pass, so the screens have to read all of them again, not just
// the new ones.
void ResponseDataNotifier::notifyFilterChanged() {
    emit filterChanged();
    emit linesReset();
    notifyListeners();
}

void ResponseDataNotifier::onViewSettingsChanged(const ViewSettings& now) {
    const ViewSettings& was = _shownSettings;
    // Only the fields compared here cause a reset. A new view setting that alters rows has to be
    // added, or the screens keep showing the old form.
    const bool rowsChange = now.tsFormat != was.tsFormat || now.rxAsHex != was.rxAsHex ||
                            now.showCommands != was.showCommands ||
                            now.showLineEndings != was.showLineEndings ||
                            now.fontSize != was.fontSize || now.responseLimit != was.responseLimit;
    // `was` refers to this member, so the comparison must be finished before the assignment.
    _shownSettings = now;
    if (rowsChange) {
        emit linesReset();
    }
}

void ResponseDataNotifier::onRxTimeout() {
    // The new line's index and its length are both taken before the line is finished. No separator
    // ended it, so separatorBytes stays as it is.
    const qsizetype first = _fullCollection.size();
    const qsizetype length = _assembler.pendingText().size();
    _assembler.finishTimeOutLine(_fullCollection, currentTimestampUs());
    ++_tally.lines;
    _tally.bytes += length;
    announceFrom(first);
}

void ResponseDataNotifier::setRxFilter(const QString& pattern) {
    _filter.setRxFilter(pattern);
    notifyFilterChanged();
}

void ResponseDataNotifier::setFilterCaseSensitive(bool value) {
    _filter.setFilterCaseSensitive(value);
    notifyFilterChanged();
    notifyFilterChanged();
}

void ResponseDataNotifier::setFilterUnicode(bool value) {
    _filter.setFilterUnicode(value);
    notifyFilterChanged();
    notifyFilterChanged();
}

void ResponseDataNotifier::setFilterDotAll(bool value) {
    _filter.setFilterDotAll(value);
    notifyFilterChanged();
    notifyFilterChanged();
}

// Brings the index up to date for a screen and returns the filter, whose index may still be
// incomplete; the timer then matches the rest. _indexCommands keeps the choice so that later
// slices continue the same index. filterGaveUp() is emitted only when the matcher gives up during
// this call, not again on later ones.
const ResponseLineFilter& ResponseDataNotifier::syncPassingIndex(bool showCommands) {
    const bool gaveUp = _filter.matchGaveUp();
    _indexCommands = showCommands;
    const quint64 revision = _filter.indexRevision();
    _filter.syncIndex(_fullCollection, showCommands);
    if (_filter.indexRevision() != revision && !_filter.isIndexComplete()) {
        // A new index: the newest lines, what a screen shows first, are matched
        // right away, so the first refresh after a key already has them.
        _filter.advanceIndex(_fullCollection, std::chrono::milliseconds(2));
    }
    if (!_filter.isIndexComplete() && !_indexTimer->isActive()) {
        _indexTimer->start(0);
    }
    if (_filter.matchGaveUp() && !gaveUp) {
        emit filterGaveUp();
    }
    return _filter;
}

void ResponseDataNotifier::onIndexSlice() {
    // Short slices keep the loop answering input while millions of lines are matched.
    constexpr auto kSlice = std::chrono::milliseconds(6);
    const bool gaveUp = _filter.matchGaveUp();
    // Lines may have been added or cleared since the last slice, so the index is synchronised
    // before it advances.
    _filter.syncIndex(_fullCollection, _indexCommands);
    if (!_filter.advanceIndex(_fullCollection, kSlice)) {
        // A zero interval returns to the event loop between slices, so waiting events get their
        // turn.
        _indexTimer->start(0);
    }
    if (_filter.matchGaveUp() && !gaveUp) {
        emit filterGaveUp();
    }
    emit filterIndexProgressed();
}

void ResponseDataNotifier::clearResponseWindow() {
    // Sent while the lines can still be read. The count of lines in memory is also taken before
    // they go.
    emit aboutToClear();
    if (const qsizetype inMemory = _fullCollection.linesHeldInMemory(); inMemory > 0) {
        appLogger(_registry)->info("{} received lines were held in memory, not on disk", inMemory);
    }
    _fullCollection.clear();
    // Storing the new generation keeps the next notifyLinesAdded() from taking this clear for one
    // made behind the holder's back.
    _announcedGeneration = _fullCollection.generation();
    _announced = 0;
    _tally = {};
    emit cleared();
    emit linesReset();
    notifyListeners();
}

QCoro::Task<bool> ResponseDataNotifier::exportToTxt(std::optional<QString> filePath,
                                                    std::function<void()> onError,
                                                    bool showSnackBar) {
    QString target;
    std::optional<QString> failure;
    RespSnapshot lines;
    ViewSettings view;
    try {
        const std::optional<QString> chosen = chooseExportTarget(
            _registry, filePath, exportFileName(std::chrono::system_clock::now()));
        if (!chosen) {
            // No target was chosen: neither a message nor onError follows.
            co_return false;
        }
        target = *chosen;
        view = _registry.read(viewSettingProvider)->settings();
        // Taken on the event loop, so the background work reads its own snapshot while the
        // collection goes on receiving lines.
        lines = _fullCollection.snapshot();
    } catch (const std::exception& e) {
        // A failure while preparing skips the export and is reported below in the same way as a
        // failed write.
        failure = QString::fromUtf8(e.what());
    }
    if (!failure) {
        // Off the loop: a large collection takes seconds to render and write.
        QPointer<ResponseDataNotifier> self(this);
        failure = co_await exportInBackground(target, std::move(lines), view);
        // The holder may have been destroyed during the wait; _registry is its member and must not
        // be touched then.
        if (!self) {
            co_return false;
        }
    }
    static const ExportTexts texts{"the received data",
                                   QStringLiteral("Could not export data to txt"),
                                   QStringLiteral("Successfully exported data to ")};
    const bool written = reportExport(_registry, texts, target, failure, showSnackBar);
    if (!written && onError) {
        onError();
    }
    co_return written;
}

const Entry<ResponseDataNotifier> responseDataProvider{
    "responseDataProvider", EntryKind::notifying,
    [](Registry& r) { return new ResponseDataNotifier(r); }};

}  // namespace quillon
