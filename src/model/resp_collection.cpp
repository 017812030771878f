/*
 * Records received lines and sent commands by handing them to a shared store, and reads them back
 * by index. Adding a line passes its bytes to the store and then delivers a notice if the store
 * has raised one. Newest bytes may still wait in a memory window, so calls that give out lasting
 * views or snapshots flush the store first. Clearing or moving from a collection swaps in a fresh
 * store, so the pointer is not null and readers of the old store are undisturbed.
 */
#include "model/resp_collection.h"

#include "model/line_store_home.h"
#include "model/resp_store.h"
#include "shared/helpers.h"

#include <QTimeZone>

#include <chrono>

namespace quillon {

// The system clock can be set back, so a later line may carry an earlier stamp; order comes from
// the index, not from the time.
qint64 currentTimestampUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// ---- RespLine ----

RespLine::RespLine(LineEnding lineEnding, QByteArray data, bool isCommand)
    : RespLine(lineEnding, std::move(data), isCommand, currentTimestampUs()) {}

RespLine::RespLine(LineEnding lineEnding, QByteArray data, bool isCommand, qint64 timestampUs)
    : _data(std::move(data)),
      _timestampUs(timestampUs),
      _isCommand(isCommand),
      _lineEnding(lineEnding) {}

QDateTime RespLine::timestamp() const {
    qint64 ms = _timestampUs / 1000;
    // Division truncates toward zero, so times before the epoch are stepped down to round like
    // later ones: -1500 us gives -1 with remainder -500, then -2 ms.
    if (_timestampUs % 1000 < 0) {
        --ms;
    }
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::systemTimeZone());
}

QString RespLine::getTimeStamp(TimestampFormat format) const {
    return formatMicros(format, _timestampUs);
}

QString RespLine::getLineEnding(bool hex) const {
    const std::string_view mark = lineEndingMark(_lineEnding, hex);
    return QString::fromLatin1(mark.data(), qsizetype(mark.size()));
}

// ---- RespCollection ----

namespace {
// A new store in this program's store folder (none: memory only).
std::shared_ptr<RespStore> newStore() {
    return std::make_shared<RespStore>(lineStoreFolder(), lineStoreProblem());
}
}  // namespace

RespCollection::RespCollection() : _store(newStore()) {}
RespCollection::~RespCollection() = default;
// The source gets a new store rather than null, since the other methods use the store unchecked.
// The store object itself does not move, so views into it stay valid under the new owner.
RespCollection::RespCollection(RespCollection&& other) noexcept
    : _store(std::exchange(other._store, newStore())),
      _onNotice(std::move(other._onNotice)),
      _lastNotice(std::move(other._lastNotice)) {}
RespCollection& RespCollection::operator=(RespCollection&& other) noexcept {
    if (this != &other) {
        _store = std::exchange(other._store, newStore());
        _onNotice = std::move(other._onNotice);
        _lastNotice = std::move(other._lastNotice);
    }
    return *this;
}

// Not the same as size() > 0: clear() sets this flag too, on a store with no lines.
bool RespCollection::hasLines() const {
    return _store->hasList;
}

qsizetype RespCollection::size() const {
    return _store->count;
}

RespLine RespCollection::at(qsizetype index) const {
    // Refers to the stored bytes without copying them.
    const QByteArrayView bytes = keptBytesAt(index);
    const RespRecord rec = _store->record(index);
    return RespLine(rec.lineEnding(), QByteArray::fromRawData(bytes.data(), bytes.size()),
                    rec.isCommand(), rec.timestampUs);
}

QByteArrayView RespCollection::bytesAt(qsizetype index) const {
    return _store->bytes(_store->record(index));
}

QByteArrayView RespCollection::keptBytesAt(qsizetype index) const {
    const RespRecord rec = _store->record(index);
    // The record's address points into the file's mapping, where windowed bytes appear only once
    // written. Flushing does not change that address, so the record read before it still holds.
    if (_store->inWindow(rec)) [[unlikely]] {
        _store->flush();
    }
    return rec.bytes();
}

bool RespCollection::isCommandAt(qsizetype index) const {
    return _store->isCommand(index);
}

LineEnding RespCollection::lineEndingAt(qsizetype index) const {
    return _store->record(index).lineEnding();
}

qint64 RespCollection::timestampUsAt(qsizetype index) const {
    return _store->record(index).timestampUs;
}

qsizetype RespCollection::commandCount() const {
    return qsizetype(_store->commands.size());
}

quint32 RespCollection::commandLineAt(qsizetype k) const {
    Q_ASSERT(k >= 0 && k < commandCount());
    return _store->commands[std::size_t(k)];
}

void RespCollection::addLine(QStringView text, LineEnding lineEnding) {
    addLineBytes(latin1Bytes(text), lineEnding, false);
}

void RespCollection::addCommand(QStringView text, LineEnding lineEnding) {
    addLineBytes(latin1Bytes(text), lineEnding, true);
}

void RespCollection::addLineBytes(QByteArrayView bytes, LineEnding lineEnding, bool isCommand) {
    addLineBytes(bytes, lineEnding, isCommand, currentTimestampUs());
}

void RespCollection::addLineBytes(QByteArrayView bytes, LineEnding lineEnding, bool isCommand,
                                  qint64 timestampUs) {
    _store->add(bytes, lineEnding, isCommand, timestampUs);
    // Checked after the line is stored, so a handler that looks at the collection already finds
    // the line there.
    if (!_store->notice.isEmpty()) [[unlikely]] {
        deliverNotice();
    }
}

void RespCollection::addLineBuffer(LineBuffer&& buffer, qsizetype length, LineEnding lineEnding,
                                   qint64 timestampUs) {
    Q_ASSERT(length >= 0 && length <= buffer.size());
    _store->addOwn(std::move(buffer), length, lineEnding, timestampUs);
    if (!_store->notice.isEmpty()) [[unlikely]] {
        deliverNotice();
    }
}

void RespCollection::append(const RespLine& line) {
    addLineBytes(line.data(), line.lineEnding(), line.isCommand(), line.timestampUs());
}

// Ends the life of views and of lines read by at(), unless a snapshot holds the old store. The
// notice handler and the last notice stay.
void RespCollection::clear() {
    // Read before the swap, because the count must carry on from the old store: generation 4 is
    // followed by 5.
    const quint64 next = _store->generation + 1;
    // A fresh store: snapshots still reading the old one keep it alive.
    RespStore::release(std::exchange(_store, newStore()));
    _store->hasList = true;
    _store->generation = next;
}

// Shares ownership of the store and copies only the records not yet packed: with 1000 lines, 768
// are in three packed groups and 232 are copied.
RespSnapshot RespCollection::snapshot() const {
    // Another thread reads the lines through the file's mapping alone.
    _store->flush();
    RespSnapshot snapshot;
    _store->fillSnapshot(snapshot, _store);
    return snapshot;
}

quint64 RespCollection::generation() const {
    return _store->generation;
}

std::size_t RespCollection::memoryUsage() const {
    return _store->memoryUsage();
}

// Set this before adding lines: a notice raised without a handler still counts as delivered and is
// not repeated.
void RespCollection::setNoticeHandler(std::function<void(const QString&)> onNotice) {
    _onNotice = std::move(onNotice);
}

void RespCollection::deliverNotice() {
    // Taking the text out empties the store's notice, so the next added line does not deliver it
    // again.
    const QString notice = std::exchange(_store->notice, QString());
    // The same trouble again after a clear is not news.
    if (notice == _lastNotice) {
        return;
    }
    // Remembered before the handler runs, so the same notice raised from inside it is dropped.
    _lastNotice = notice;
    if (_onNotice) {
        _onNotice(notice);
    }
}

// Stays 0 in a store that has no file by choice; only lines that missed their file count.
qsizetype RespCollection::linesHeldInMemory() const {
    return _store->memoryLines;
}

bool RespCollection::isOnDisk() const {
    return _store->diskBytes() != 0;
}

std::uint64_t RespCollection::diskBytes() const {
    return _store->diskBytes();
}

std::uint64_t RespCollection::indexBytes() const {
    return _store->indexBytes();
}

// Passes the shared pointer so that the helper's job keeps the store alive through a clear(). The
// range is cut to groups already written, and more than 131,072 lines are not read ahead.
void RespCollection::prefetch(qsizetype first, qsizetype last) const {
    RespStore::prefetch(_store, first, last);
}

void RespCollection::dropCache() const {
    // Bytes still in the window are not in the file yet, so they must be written before its cached
    // pages are dropped.
    _store->flush();
    _store->dropCache();
}

}  // namespace quillon
