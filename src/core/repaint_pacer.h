#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace quillon {

// Turns any number of requests into at most one `due()` per interval. The
// first request after a quiet spell (none for a whole slow interval since the
// last `due()`) is
// served at once, on the next pass of the event loop, so a lone line shows
// without delay. Later requests wait for the rest of the interval: the fast
// one while the spell is young (typing echoed back, a short reply), the slow
// one once requests have kept coming for `settleMs` (a stream scrolling by
// faster than anyone reads it, where fewer frames cost less and look the
// same). With one interval given, both are the same. GUI thread.
class RepaintPacer : public QObject {
    Q_OBJECT
public:
    // Milliseconds on a monotonic clock; tests put in their own.
    using Clock = std::function<qint64()>;

    // 17 ms keeps a view under 60 updates a second.
    explicit RepaintPacer(QObject* parent = nullptr, int intervalMs = 17);
    RepaintPacer(QObject* parent, int fastIntervalMs, int slowIntervalMs, int settleMs);

    void request();
    bool isPending() const { return _timer.isActive(); }
    // How long the pending `due()` was set to wait, or -1 when none is.
    int scheduledWaitMs() const { return _timer.isActive() ? _timer.interval() : -1; }

    int fastIntervalMs() const { return _fastMs; }
    int slowIntervalMs() const { return _slowMs; }
    void setClock(Clock clock) { _clock = std::move(clock); }

signals:
    void due();

private:
    qint64 now() const;

    QTimer _timer;
    QElapsedTimer _monotonic;
    Clock _clock;
    int _fastMs;
    int _slowMs;
    int _settleMs;
    bool _served = false;  // a due() was emitted; _lastDue holds when
    qint64 _lastDue = 0;
    qint64 _spellStart = 0;  // the first request after the last quiet spell
};

}  // namespace quillon
