#pragma once

#include "core/notifier.h"
#include "core/registry.h"
#include "provider/tag_tally.h"

#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace quillon {

class ResponseDataNotifier;
class TagSettingsNotifier;

// Holder of tagTallyProvider: the tag tally over the received lines while the
// tag panel is shown. New lines are counted as they arrive; when the panel is
// opened or the pattern changes, the lines already held are counted again
// (back to the last "Clear tags", never before it), newest first, in slices
// of a few milliseconds on the event loop, so the window keeps answering over
// millions of lines. Commands are never counted; the response filter plays no
// part. The response window's clear empties the tally too. Event loop thread.
class TagTallyNotifier : public Notifier {
    Q_OBJECT
public:
    static constexpr auto kSlice = std::chrono::milliseconds(6);

    explicit TagTallyNotifier(Registry& registry);
    ~TagTallyNotifier() override;

    const TagTally& tally() const { return _tally; }
    // Counting: the panel is shown (the tag settings say so).
    bool isActive() const { return _active; }
    // Held lines not counted yet, old and new.
    qsizetype uncountedLines() const;

    // Compiles `pattern`; when it compiles it is saved in the tag settings and
    // the held lines are counted again. Returns whether it compiled; the
    // pattern in force is tally().pattern().
    bool setPattern(const QString& pattern);
    // Why `pattern` is not put in force (it does not compile, gives one name
    // to two groups or names too many fields), or empty when it can be.
    static QString patternError(const QString& pattern);
    // Forgets the tags counted so far; only lines that arrive later count,
    // under this pattern and any later one, until the lines are cleared.
    void clearTags();

    // Writes the tags as CSV to `filePath`, or, without one, to a new file
    // named by the date and time in a folder the user picks, on a worker
    // thread. Completes with true when written, after the message; a
    // cancelled folder choice completes with false without a message.
    QCoro::Task<bool> exportTags(std::optional<QString> filePath = std::nullopt,
                                 bool showSnackBar = true);

signals:
    // The tally was emptied (clear, new pattern, panel opened or closed): tag
    // numbers taken before no longer hold.
    void tallyReset();
    // Lines were counted.
    void counted();

private:
    void applySettings();
    void restart();
    void resetTo(qsizetype forward, qsizetype backward);
    void schedule();
    void onSlice();

    Registry& _registry;
    ResponseDataNotifier* _data;
    TagSettingsNotifier* _settings;
    TagTally _tally;
    QTimer* _sliceTimer;
    bool _active = false;
    // Lines [_forward, size) arrived since counting started and are counted
    // oldest first; lines [_floor, _backward) were held before and are counted
    // newest first. Lines before _floor came before "Clear tags" and are
    // never counted again in this generation of the lines.
    quint64 _generation = 0;
    qsizetype _forward = 0;
    qsizetype _backward = 0;
    qsizetype _floor = 0;
};

extern const Entry<TagTallyNotifier> tagTallyProvider;

}  // namespace quillon
