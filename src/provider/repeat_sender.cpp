#include "provider/repeat_sender.h"

#include <algorithm>
#include <utility>

namespace quillon {

SteadyRepeatClock::SteadyRepeatClock() {
    _clock.start();
    _timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early or late; the sender copes with
    // either, but precise wake-ups keep the sends evenly spaced.
    _timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
        if (_wake) {
            _wake();
        }
    });
}

qint64 SteadyRepeatClock::nowMs() const {
    return _clock.elapsed();
}

void SteadyRepeatClock::wakeAt(qint64 ms, std::function<void()> wake) {
    _wake = std::move(wake);
    _timer.start(int(std::clamp<qint64>(ms - nowMs(), 0, 24 * 3600 * 1000)));
}

void SteadyRepeatClock::cancel() {
    _timer.stop();
    _wake = nullptr;
}

RepeatSender::RepeatSender(RepeatClock& clock, Busy busy, Send send, QObject* parent)
    : QObject(parent), _clock(clock), _busy(std::move(busy)), _send(std::move(send)) {}

RepeatSender::~RepeatSender() {
    _clock.cancel();
}

void RepeatSender::start(QStringList commands, int intervalMs, int times) {
    _clock.cancel();
    _commands = std::move(commands);
    _intervalMs = std::max(1, intervalMs);
    _times = std::max(0, times);
    _startMs = _clock.nowMs();
    _nextSlot = 0;
    _sent = 0;
    _skipped = 0;
    _running = true;
    emit started();
    onWake();
}

void RepeatSender::stop(StopReason reason) {
    if (!_running) {
        return;
    }
    _running = false;
    _clock.cancel();
    emit stopped(reason);
}

void RepeatSender::onWake() {
    if (!_running) {
        return;
    }
    const qint64 elapsed = _clock.nowMs() - _startMs;
    const qint64 due = elapsed / _intervalMs;  // the latest due time reached
    if (due >= _nextSlot) {
        // Due times the loop slept through are not made up for.
        _skipped += due - _nextSlot;
        _nextSlot = due + 1;
        if (_busy && _busy()) {
            ++_skipped;
        } else {
            ++_sent;
            // The send may end the repeat (a failed write ends the link).
            _send(_commands);
            if (!_running) {
                return;
            }
        }
        emit progressed();
        if (_times > 0 && _sent >= _times) {
            stop(StopReason::completed);
            return;
        }
    }
    // An early wake-up only waits again for the same due time.
    _clock.wakeAt(_startMs + _nextSlot * qint64(_intervalMs), [this] { onWake(); });
}

}  // namespace quillon
