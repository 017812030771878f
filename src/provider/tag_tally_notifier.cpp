/*
 * Feeds received lines to the tag tally in short timed slices on the event loop, so a long history
 * does not block it. Two positions split the held lines: those from _forward up are new, those
 * from _floor up to _backward are older and still to be counted. Changes of pattern, visibility or
 * data go through resetTo(), which empties the tally and sets both positions. Exports work on a
 * snapshot, so counting can go on meanwhile.
 */
#include "provider/tag_tally_notifier.h"

#include "core/app_directory.h"
#include "core/logging_notifier.h"
#include "core/snack_bar_state_notifier.h"
#include "provider/export_flow.h"
#include "provider/response_data_notifier.h"
#include "provider/response_line_filter.h"
#include "provider/tag_export.h"
#include "provider/tag_settings_notifier.h"
#include "provider/tag_tally_pattern.h"

#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <exception>

namespace quillon {

const Entry<TagTallyNotifier> tagTallyProvider{"tagTallyProvider", EntryKind::notifying,
                                               [](Registry& r) { return new TagTallyNotifier(r); }};

TagTallyNotifier::TagTallyNotifier(Registry& registry)
    : _registry(registry),
      _data(registry.read(responseDataProvider)),
      _settings(registry.read(tagSettingsProvider)),
      _sliceTimer(new QTimer(this)) {
    _sliceTimer->setSingleShot(true);
    connect(_sliceTimer, &QTimer::timeout, this, &TagTallyNotifier::onSlice);
    // The timer is a child of this object and may be gone by the time of disposal, hence the
    // guarded pointer.
    registry.onDispose([timer = QPointer<QTimer>(_sliceTimer)] {
        if (timer) {
            timer->stop();
        }
    });
    connect(_data, &ResponseDataNotifier::linesAdded, this, [this] {
        if (_active) {
            schedule();
        }
    });
    connect(_data, &ResponseDataNotifier::cleared, this, [this] {
        if (_active) {
            resetTo(0, 0);
        }
    });
    connect(_settings, &Notifier::changed, this, &TagTallyNotifier::applySettings);
    // On failure the tally keeps the default pattern that its constructor set.
    if (!_tally.setPattern(_settings->settings().pattern)) {
        appLogger(_registry)->error("The stored tag pattern does not compile; using {}",
                                    kDefaultTagPattern);
    }
    applySettings();
}

TagTallyNotifier::~TagTallyNotifier() = default;

qsizetype TagTallyNotifier::uncountedLines() const {
    if (!_active) {
        return 0;
    }
    const RespCollection& lines = _data->fullCollection();
    if (lines.generation() != _generation || lines.size() < _forward) {
        return lines.size();
    }
    // With floor 20, backward 50, forward 100 and 110 lines held, 30 older and 10 new lines
    // remain: 40. Command lines are included, though they are passed over later.
    return (_backward - _floor) + (lines.size() - _forward);
}

void TagTallyNotifier::applySettings() {
    const TagSettings& s = _settings->settings();
    bool again = false;
    // A hidden panel still takes on the new pattern; only the recount is left out.
    if (s.pattern != _tally.pattern() && _tally.setPattern(s.pattern)) {
        again = true;
    }
    if (s.panelVisible != _active) {
        _active = s.panelVisible;
        if (!_active) {
            _sliceTimer->stop();
            resetTo(0, 0);
            return;
        }
        again = true;
    }
    if (again && _active) {
        restart();
    }
}

bool TagTallyNotifier::setPattern(const QString& pattern) {
    if (pattern == _tally.pattern()) {
        return true;
    }
    if (!_tally.setPattern(pattern)) {
        return false;
    }
    if (_active) {
        restart();
    }
    // Comes after the tally has the pattern, so applySettings() finds it already in force and does
    // not restart a second time.
    _settings->setPattern(pattern);
    return true;
}

QString TagTallyNotifier::patternError(const QString& pattern) {
    return tagPatternError(pattern);
}

void TagTallyNotifier::restart() {
    const qsizetype held = _data->fullCollection().size();
    // Both positions start at the present end: lines arriving from here on are counted upwards,
    // the held ones downwards.
    resetTo(held, held);
}

void TagTallyNotifier::clearTags() {
    const RespCollection& lines = _data->fullCollection();
    // The generation is recorded before resetTo() compares it, or a stale one would put the new
    // floor back to 0 and the lines just dismissed would be counted again.
    _generation = lines.generation();
    _floor = lines.size();
    resetTo(_floor, _floor);
}

void TagTallyNotifier::resetTo(qsizetype forward, qsizetype backward) {
    _tally.clear();
    const RespCollection& lines = _data->fullCollection();
    if (lines.generation() != _generation || lines.size() < _floor) {
        // The lines were cleared: nothing held now came before a clear of the tags.
        _floor = 0;
    }
    _generation = lines.generation();
    _forward = forward;
    // Keeps _backward from falling below _floor, which would make the number of uncounted lines
    // negative.
    _backward = std::max(backward, _floor);
    if (_active && uncountedLines() > 0) {
        schedule();
    }
    emit tallyReset();
    notifyListeners();
}

void TagTallyNotifier::schedule() {
    // Many signals in one turn of the event loop thus lead to a single slice.
    if (!_sliceTimer->isActive()) {
        _sliceTimer->start(0);
    }
}

void TagTallyNotifier::onSlice() {
    if (!_active) {
        return;
    }
    const RespCollection& lines = _data->fullCollection();
    if (lines.generation() != _generation || lines.size() < _forward) {
        // Emptied behind our back: whatever is held now is new.
        resetTo(0, 0);
        return;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + kSlice;
    const qsizetype size = lines.size();
    bool more = false;
    // The lines arriving now first, then the older ones, newest first.
    while (_forward < size || _backward > _floor) {
        const qsizetype line = _forward < size ? _forward++ : --_backward;
        if (!lines.isCommandAt(line)) {
            _tally.countLine(lines.bytesAt(line), lines.timestampUsAt(line));
        }
        // Checked after the line, so every slice gets at least one line further, however short its
        // time.
        if (Clock::now() >= deadline) {
            more = _forward < size || _backward > _floor;
            break;
        }
    }
    if (more) {
        _sliceTimer->start(0);
    }
    emit counted();
}

QCoro::Task<bool> TagTallyNotifier::exportTags(std::optional<QString> filePath, bool showSnackBar) {
    const std::optional<QString> target =
        chooseExportTarget(_registry, filePath, tagExportFileName(QDateTime::currentDateTime()));
    if (!target) {
        co_return false;
    }
    QPointer<TagTallyNotifier> self(this);
    // The snapshot is taken before the coroutine suspends, so the file shows the tags as they
    // stood at this moment.
    const std::optional<QString> failure =
        co_await exportTagsInBackground(*target, _tally.snapshot());
    // This object may have been destroyed during the wait; _registry is a member and must not be
    // touched then.
    if (!self) {
        co_return false;
    }
    static const ExportTexts texts{"the tags", QStringLiteral("Could not export tags"),
                                   QStringLiteral("Successfully exported tags to ")};
    co_return reportExport(_registry, texts, *target, failure, showSnackBar);
}

}  // namespace quillon
