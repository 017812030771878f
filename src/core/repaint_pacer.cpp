/*
 * Paces due() with one single-shot timer: request() derives the wait from the time since the last
 * due() and the age of the spell, and requests made while it runs are absorbed.
 */
#include "core/repaint_pacer.h"

#include <algorithm>

namespace quillon {

RepaintPacer::RepaintPacer(QObject* parent, int intervalMs)
    : RepaintPacer(parent, intervalMs, intervalMs, 0) {}

RepaintPacer::RepaintPacer(QObject* parent, int fastIntervalMs, int slowIntervalMs, int settleMs)
    : QObject(parent),
      _fastMs(std::max(fastIntervalMs, 0)),
      _slowMs(std::max(slowIntervalMs, _fastMs)),
      _settleMs(std::max(settleMs, 0)) {
    _monotonic.start();
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, [this] {
        _served = true;
        _lastDue = now();
        emit due();
    });
}

qint64 RepaintPacer::now() const {
    return _clock ? _clock() : _monotonic.elapsed();
}

void RepaintPacer::request() {
    if (_timer.isActive()) {
        return;
    }
    const qint64 at = now();
    const qint64 since = at - _lastDue;
    qint64 wait = 0;
    if (!_served || since >= _slowMs) {
        _spellStart = at;  // quiet for a whole slow interval: a new spell, served at once
    } else {
        // With 17 ms fast, 100 ms slow and 1000 ms settle, a request 5 ms after due() waits 12 ms
        // early in a spell, 95 ms later on.
        const int interval = at - _spellStart < _settleMs ? _fastMs : _slowMs;
        wait = interval - since;
    }
    // A request later than the fast interval gives a negative wait, raised to 0 here.
    _timer.start(int(std::clamp<qint64>(wait, 0, _slowMs)));
}

}  // namespace quillon
