#include "provider/response_data_notifier.h"

#include "core/app_directory.h"
#include "core/logging_notifier.h"
#include "core/snack_bar_state_notifier.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_export.h"
#include "provider/terminal_model.h"
#include "provider/view_settings_notifier.h"
#include "shared/helpers.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace quillon {

ResponseDataNotifier::ResponseDataNotifier(Registry& registry)
    : _registry(registry), _rxTimeoutTimer(new QTimer(this)), _indexTimer(new QTimer(this)) {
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
    const CommSettings& settings = _registry.read(commSettingProvider)->settings();
    if (settings.terminalEmulation) {
        emit terminalDataReceived(chunk);
        _registry.read(terminalProvider)->value()->write(chunk);
        return;
    }
    _responseHandler(chunk);
}

void ResponseDataNotifier::_responseHandler(QByteArrayView text) {
    const CommSettings& settings = _registry.read(commSettingProvider)->settings();
    const LineEnding ending = settings.rxLineEnding;

    if (ending == LineEnding::none) {
        _rxTimeoutTimer->stop();
        _pending.append(text);
        _searchedFor = LineEnding::none;
        // A negative stored time-out behaves as 0: the first free turn of the loop.
        _rxTimeoutTimer->start(std::max(0, settings.rxTimeout));
        return;
    }

    const qsizetype sepLen = ending == LineEnding::crlf ? 2 : 1;
    const qint64 arrivalUs = currentTimestampUs();
    DeviceConnector* connector = _registry.read(connectionProvider);
    // Counted per line, reported to the counters' screens once per chunk.
    const DeviceConnector::CounterBatch countOnce(*connector);
    qsizetype finished = 0;

    if (!_pending.isEmpty() && _searchedFor != ending) {
        // Bytes kept under another separator (or for the time-out) were never
        // searched for this one: join them with the chunk and search it all once.
        _pending.append(text);
        const qsizetype tail = cutLines(_pending.view(), 0, ending);
        _searchedFor = ending;
        if (_cuts.empty()) {
            return;
        }
        // The pending text is what follows the last separator before any line
        // is recorded (listeners may read it); the lines are read from _spare.
        std::swap(_pending, _spare);
        const QByteArrayView whole = _spare.view();
        _pending.assign(whole.sliced(tail));
        for (const auto& [start, length] : _cuts) {
            _fullCollection.addLineBytes(whole.sliced(start, length), ending, false, arrivalUs);
            connector->addRxCount(length);
        }
        _spare.clear();
        finishChunk(qsizetype(_cuts.size()) * sepLen);
        return;
    }
    _searchedFor = ending;

    // The pending text was searched already: only the chunk is, and only the
    // head of the chunk that finishes the pending line joins it. The chunk's
    // own lines are recorded straight from the chunk, never copied twice.
    qsizetype from = 0;
    LineBuffer first;
    qsizetype firstLength = -1;
    if (!_pending.isEmpty()) {
        const qsizetype end = firstLineEnd(text, ending);
        if (end < 0) {
            _pending.append(text);
            return;
        }
        _pending.append(text.first(end));
        firstLength = _pending.size() - sepLen;
        first = std::move(_pending);
        from = end;
    }
    const qsizetype tail = cutLines(text, from, ending);
    _pending.assign(text.sliced(tail));
    if (firstLength >= 0) {
        // A long line finished at last keeps its buffer instead of being copied.
        _fullCollection.addLineBuffer(std::move(first), firstLength, ending, arrivalUs);
        connector->addRxCount(firstLength);
        finished = 1;
    }
    for (const auto& [start, length] : _cuts) {
        _fullCollection.addLineBytes(text.sliced(start, length), ending, false, arrivalUs);
        connector->addRxCount(length);
    }
    finished += qsizetype(_cuts.size());
    if (finished > 0) {
        finishChunk(finished * sepLen);
    }
}

qsizetype ResponseDataNotifier::cutLines(QByteArrayView whole, qsizetype from, LineEnding ending) {
    const char* base = whole.data();
    const qsizetype size = whole.size();
    const char target = ending == LineEnding::cr ? '\r' : '\n';
    _cuts.clear();
    qsizetype lineStart = from;
    qsizetype pos = from;
    while (pos < size) {
        const void* hit = std::memchr(base + pos, target, std::size_t(size - pos));
        if (!hit) {
            break;
        }
        const qsizetype at = static_cast<const char*>(hit) - base;
        pos = at + 1;
        if (ending == LineEnding::crlf) {
            // CR LF separators cannot overlap, so any LF right after a CR of
            // this line ends it.
            if (at == lineStart || base[at - 1] != '\r') {
                continue;
            }
            _cuts.emplace_back(lineStart, at - 1 - lineStart);
        } else {
            _cuts.emplace_back(lineStart, at - lineStart);
        }
        lineStart = at + 1;
    }
    return lineStart;
}

qsizetype ResponseDataNotifier::firstLineEnd(QByteArrayView text, LineEnding ending) const {
    const char target = ending == LineEnding::cr ? '\r' : '\n';
    const char* base = text.data();
    for (qsizetype pos = 0; pos < text.size();) {
        const void* hit = std::memchr(base + pos, target, std::size_t(text.size() - pos));
        if (!hit) {
            return -1;
        }
        const qsizetype at = static_cast<const char*>(hit) - base;
        pos = at + 1;
        if (ending == LineEnding::crlf) {
            // The CR may be the last pending byte.
            const char before = at > 0 ? base[at - 1] : _pending.data()[_pending.size() - 1];
            if (before != '\r') {
                continue;
            }
        }
        return at + 1;
    }
    return -1;
}

// The separators are counted once per chunk, and the holder notifies once.
void ResponseDataNotifier::finishChunk(qint64 separatorBytes) {
    _registry.read(connectionProvider)->addRxCount(separatorBytes);
    notifyLinesAdded();
}

void ResponseDataNotifier::notifyLinesAdded() {
    emit linesAdded();
    notifyListeners();
}

void ResponseDataNotifier::notifyFilterChanged() {
    emit filterChanged();
    notifyListeners();
}

void ResponseDataNotifier::onRxTimeout() {
    LineBuffer line = std::move(_pending);
    _searchedFor = LineEnding::none;
    const qsizetype length = line.size();
    _fullCollection.addLineBuffer(std::move(line), length, LineEnding::none, currentTimestampUs());
    _registry.read(connectionProvider)->addRxCount(length);
    notifyLinesAdded();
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

const ResponseLineFilter& ResponseDataNotifier::passingIndex(bool showCommands) {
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
    _filter.syncIndex(_fullCollection, _indexCommands);
    if (!_filter.advanceIndex(_fullCollection, kSlice)) {
        _indexTimer->start(0);
    }
    if (_filter.matchGaveUp() && !gaveUp) {
        emit filterGaveUp();
    }
    emit filterIndexProgressed();
}

void ResponseDataNotifier::clearResponseWindow() {
    _registry.read(connectionProvider)->resetCounters();
    emit aboutToClear();
    if (const qsizetype inMemory = _fullCollection.linesHeldInMemory(); inMemory > 0) {
        appLogger(_registry)->info("{} received lines were held in memory, not on disk", inMemory);
    }
    _fullCollection.clear();
    emit cleared();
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
        if (filePath) {
            target = *filePath;
        } else {
            const auto& dialogs = _registry.platform().dialogs;
            const QString folder =
                dialogs ? dialogs->selectFolder(QStringLiteral("Select save location"),
                                                getApplicationDirectory(_registry))
                        : QString();
            if (folder.isEmpty()) {
                co_return false;
            }
            target = folder + QLatin1String(pathSeparator) +
                     exportFileName(std::chrono::system_clock::now());
        }
        view = _registry.read(viewSettingProvider)->settings();
        lines = _fullCollection.snapshot();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure) {
        // Off the loop: a large collection takes seconds to render and write.
        QPointer<ResponseDataNotifier> self(this);
        failure = co_await exportInBackground(target, std::move(lines), view);
        if (!self) {
            co_return false;
        }
    }
    if (failure) {
        appLogger(_registry)->error("Export of the received data failed: {}",
                                    failure->toStdString());
        if (showSnackBar) {
            _registry.read(snackBarProvider)
                ->showError(QStringLiteral("Could not export data to txt"));
        }
        if (onError) {
            onError();
        }
        co_return false;
    }
    if (showSnackBar) {
        _registry.read(snackBarProvider)
            ->showInfo(QStringLiteral("Successfully exported data to ") + target);
    }
    co_return true;
}

const Entry<ResponseDataNotifier> responseDataProvider{
    "responseDataProvider", EntryKind::notifying,
    [](Registry& r) { return new ResponseDataNotifier(r); }};

}  // namespace quillon
