#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace quillon {

// The time source of RepeatSender: reads a monotonic clock in milliseconds
// and wakes its owner once at a given time. Tests drive a fake one.
class RepeatClock {
public:
    virtual ~RepeatClock() = default;
    virtual qint64 nowMs() const = 0;
    // Replaces any earlier wake-up; `wake` runs on the event loop.
    virtual void wakeAt(qint64 ms, std::function<void()> wake) = 0;
    virtual void cancel() = 0;
};

// The clock of the running program: a steady clock and a precise timer.
// Event loop thread.
class SteadyRepeatClock : public RepeatClock {
public:
    SteadyRepeatClock();
    qint64 nowMs() const override;
    void wakeAt(qint64 ms, std::function<void()> wake) override;
    void cancel() override;

private:
    QElapsedTimer _clock;
    QTimer _timer;
    std::function<void()> _wake;
};

// Sends the same commands at a fixed interval. The n-th send is due at the
// start time plus n intervals (the first at once), so late wake-ups do not
// add up to drift. A send that falls due while the previous write is still
// under way (`busy`) is skipped and counted, never queued, so a slow link
// builds no backlog; so are due times the event loop slept through. With a
// count, it ends once that many were sent. No widgets; event loop thread.
class RepeatSender : public QObject {
    Q_OBJECT
public:
    enum class StopReason { stopped, completed, linkEnded, sendFailed };

    using Busy = std::function<bool()>;
    using Send = std::function<void(const QStringList&)>;

    RepeatSender(RepeatClock& clock, Busy busy, Send send, QObject* parent = nullptr);
    ~RepeatSender() override;

    // Starts (or restarts) repeating `commands` every `intervalMs`, `times`
    // sends in all (0: until stopped).
    void start(QStringList commands, int intervalMs, int times);
    // Ends a running repeat and emits stopped(reason); nothing when idle.
    void stop(StopReason reason = StopReason::stopped);

    bool isRunning() const { return _running; }
    const QStringList& commands() const { return _commands; }
    int intervalMs() const { return _intervalMs; }
    int times() const { return _times; }
    qint64 sentCount() const { return _sent; }
    qint64 skippedCount() const { return _skipped; }

signals:
    // A send was made or skipped.
    void progressed();
    void started();
    void stopped(quillon::RepeatSender::StopReason reason);

private:
    void onWake();

    RepeatClock& _clock;
    Busy _busy;
    Send _send;
    QStringList _commands;
    int _intervalMs = 1000;
    int _times = 0;
    qint64 _startMs = 0;
    qint64 _nextSlot = 0;  // the index of the next due time
    qint64 _sent = 0;
    qint64 _skipped = 0;
    bool _running = false;
};

}  // namespace quillon
