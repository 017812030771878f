#pragma once

#include "provider/repeat_sender.h"
#include "provider/sequence_script.h"
#include "provider/stream_matcher.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace quillon {

// How a run ended, and the one message that says so.
struct SequenceResult {
    enum class Outcome { passed, timedOut, failPattern, linkLost, stopped, unknownName };
    Outcome outcome = Outcome::passed;
    int lineNo = 0;       // the step it ended at (0 when it passed)
    QString pattern;      // the expect or fail pattern, when one decided
    int patternLine = 0;  // the line of that fail pattern
    qint64 timeoutMs = 0;
    QString name;         // the unknown ${name}
    QString lastLine;     // the last received line, finished or not
    bool gaveUp = false;  // the expect's pattern gave up at the match limit
    qint64 elapsedMs = 0;

    bool passed() const { return outcome == Outcome::passed; }
    // "Sequence passed in 4.2 s", or why and where it failed.
    QString message() const;
};

// Runs the steps of a sequence: sends its commands (through `send`, which
// must send exactly as Enter does), waits, and waits for patterns in what
// the device sends, fed chunk by chunk through received(). Waits keep the
// repeat sender's timing: each is due a fixed time after the previous one
// was due, on a steady clock, so a series of waits does not drift; an expect
// reacts to the chunk that completes its match, not to a timer. A fail
// pattern, from where it stands to the end, ends the run when received text
// matches it. `${name}` in a command is filled from the named groups of the
// expects that matched before it. A long run of steps that wait for nothing
// yields to the event loop every few milliseconds. No widgets; event loop
// thread.
class SequenceRunner : public QObject {
    Q_OBJECT
public:
    using Send = std::function<void(const QString& command)>;

    SequenceRunner(RepeatClock& clock, Send send, QObject* parent = nullptr);
    ~SequenceRunner() override;

    // Starts running `script` (a run under way is stopped first, silently).
    void start(SequenceScript script);
    // Received bytes, in arrival order, finished lines or not.
    void received(QByteArrayView chunk);
    // The user's Stop; the end of the link.
    void stop();
    void linkLost();

    bool isRunning() const { return _running; }
    // The step under way: its line, what it waits for ("" when it waits for
    // nothing) and when the wait ends on the clock (-1: no time limit).
    int currentLine() const;
    QString waitingFor() const;
    qint64 dueMs() const { return _dueMs; }
    qint64 nowMs() const { return _clock.nowMs(); }
    // Steps done so far, and the number of steps of the script (its lines
    // that are steps, whatever the repeats).
    qint64 stepsDone() const { return _stepsDone; }
    int stepCount() const { return int(_script.steps.size()); }
    const QHash<QString, QString>& captures() const { return _captures; }
    const SequenceResult& lastResult() const { return _result; }

signals:
    void started();
    // A step begins: its line and what it does ("send VER", "wait 50 ms").
    // Only raised while connected: the text costs.
    void stepStarted(int lineNo, const QString& what);
    // A step began or ended.
    void progressed();
    void finished(const quillon::SequenceResult& result);

private:
    struct Loop {
        int repeat;   // the index of its repeat step
        qint64 left;  // passes still to run after the current one
    };
    enum class Waiting { nothing, time, pattern };

    void advance();
    // One step at _pc; false when the run must now wait (or has ended).
    bool step();
    void onWake();
    void finish(SequenceResult::Outcome outcome, const QString& pattern = {}, int patternLine = 0);
    void expectMatched();
    void noteReceived(QByteArrayView chunk);
    void announce(const SequenceStep& step, const QString& command);
    // `command` with every ${name} filled in; the unknown name otherwise.
    bool fill(QString& command, QString* unknown) const;

    RepeatClock& _clock;
    Send _send;
    SequenceScript _script;
    bool _running = false;
    bool _advancing = false;
    size_t _pc = 0;
    std::vector<Loop> _loops;
    qint64 _startMs = 0;
    qint64 _waitBaseMs = 0;  // when the previous wait was due, or the last expect matched
    qint64 _dueMs = -1;
    qint64 _timeoutMs = SequenceScript::kDefaultTimeoutMs;
    qint64 _stepsDone = 0;
    Waiting _waiting = Waiting::nothing;
    // Text received since the last command, while no expect waits for it.
    QByteArray _since;
    std::unique_ptr<StreamMatcher> _expect;
    struct FailWatch {
        size_t step;
        std::unique_ptr<StreamMatcher> matcher;
    };
    std::vector<FailWatch> _fails;
    QHash<QString, QString> _captures;
    QByteArray _lastLine;     // the last line received, finished or not
    QByteArray _partialLine;  // received since the last line break
    SequenceResult _result;
};

}  // namespace quillon
