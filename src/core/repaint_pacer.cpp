#include "core/repaint_pacer.h"

#include <algorithm>

namespace quillon {

RepaintPacer::RepaintPacer(QObject* parent, int intervalMs)
    : QObject(parent), _intervalMs(intervalMs) {
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, [this] {
        _sinceLast.start();
        emit due();
    });
}

void RepaintPacer::request() {
    if (_timer.isActive()) {
        return;
    }
    const qint64 wait = _sinceLast.isValid() ? _intervalMs - _sinceLast.elapsed() : 0;
    _timer.start(int(std::clamp<qint64>(wait, 0, _intervalMs)));
}

}  // namespace quillon
