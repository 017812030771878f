/*
 * Runs a parsed sequence as a small state machine. advance() takes steps until one has to wait,
 * onWake() ends a wait or an expect's time limit, and received() feeds device bytes to the
 * matchers. _pc, _waiting and _dueMs keep the position between those calls, and _pc stays on a
 * waiting step until it is over. Bytes that arrive while no expect waits collect in _since for the
 * next one. Every ending goes through finish(), which clears the waiting state before it emits the
 * result.
 */
#include "provider/sequence_runner.h"

#include <QMetaMethod>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace quillon {

namespace {

// Text kept for an expect that has not started yet (a wait between the
// command and the expect); older bytes make way for newer ones.
constexpr qsizetype kSinceLimit = 1024 * 1024;
// The last received line is shown in a message: its end is enough.
constexpr qsizetype kLastLineLimit = 160;
// Steps that wait for nothing run in slices of this length.
constexpr qint64 kSliceMs = 5;

bool isBreak(char c) {
    return c == '\n' || c == '\r';
}

QByteArray tail(QByteArray text) {
    if (text.size() > kLastLineLimit) {
        text.remove(0, text.size() - kLastLineLimit);
    }
    return text;
}

// Latin-1 gives one character per byte, so no byte fails to decode. A line made only of control
// characters ends up empty, and message() then says that nothing was received.
QString shownLine(const QByteArray& bytes) {
    QString text = QString::fromLatin1(bytes);
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            c = u' ';
        }
    }
    return text.trimmed();
}

QString quoted(const QString& text) {
    return QStringLiteral("\u201C%1\u201D").arg(text);
}

}  // namespace

QString SequenceResult::message() const {
    const QString last = lastLine.isEmpty()
                             ? QStringLiteral("nothing was received")
                             : QStringLiteral("last received line %1").arg(quoted(lastLine));
    switch (outcome) {
        case Outcome::passed:
            return QStringLiteral("Sequence passed in %1 s")
                .arg(QString::number(double(elapsedMs) / 1000.0, 'f', 1));
        case Outcome::timedOut:
            return QStringLiteral("Sequence failed at line %1: %2 not received within %3 ms%4; %5")
                .arg(lineNo)
                .arg(quoted(pattern))
                .arg(timeoutMs)
                .arg(gaveUp ? QStringLiteral(" (the pattern gave up at its match limit)")
                            : QString())
                .arg(last);
        case Outcome::failPattern:
            return QStringLiteral(
                       "Sequence failed at line %1: %2 (fail pattern of line %3) was "
                       "received; %4")
                .arg(lineNo)
                .arg(quoted(pattern))
                .arg(patternLine)
                .arg(last);
        case Outcome::linkLost:
            return QStringLiteral("Sequence failed at line %1: the connection ended; %2")
                .arg(lineNo)
                .arg(last);
        case Outcome::stopped:
            return QStringLiteral("Sequence stopped at line %1").arg(lineNo);
        case Outcome::unknownName:
            return QStringLiteral("Sequence failed at line %1: unknown name %2")
                .arg(lineNo)
                .arg(quoted(QStringLiteral("${%1}").arg(name)));
    }
    return {};
}

SequenceRunner::SequenceRunner(RepeatClock& clock, Send send, QObject* parent)
    : QObject(parent), _clock(clock), _send(std::move(send)) {}

SequenceRunner::~SequenceRunner() {
    _clock.cancel();
}

// Clears what a previous run left, captures and time-out included, and takes the first steps
// before returning. The old wake is cancelled first, as it would otherwise act on the new script.
// started() precedes advance(), so a listener hears it before any step.
void SequenceRunner::start(SequenceScript script) {
    _clock.cancel();
    _running = false;
    _script = std::move(script);
    _pc = 0;
    _loops.clear();
    _startMs = _clock.nowMs();
    _waitBaseMs = _startMs;
    _dueMs = -1;
    _timeoutMs = SequenceScript::kDefaultTimeoutMs;
    _stepsDone = 0;
    _waiting = Waiting::nothing;
    _since.clear();
    _expect.reset();
    _fails.clear();
    _captures.clear();
    _lastLine.clear();
    _partialLine.clear();
    _result = {};
    _running = true;
    emit started();
    advance();
}

int SequenceRunner::currentLine() const {
    if (_script.steps.empty()) {
        return 0;
    }
    return _script.steps[std::min(_pc, _script.steps.size() - 1)].lineNo;
}

QString SequenceRunner::waitingFor() const {
    if (!_running || _pc >= _script.steps.size()) {
        return {};
    }
    const SequenceStep& step = _script.steps[_pc];
    if (_waiting == Waiting::time) {
        return QStringLiteral("wait %1 ms").arg(step.value);
    }
    if (_waiting == Waiting::pattern) {
        return quoted(step.pattern->source());
    }
    return {};
}

void SequenceRunner::advance() {
    // A step's send may end the run and so come back here.
    if (_advancing) {
        return;
    }
    _advancing = true;
    const qint64 sliceStart = _clock.nowMs();
    int done = 0;
    while (_running && _waiting == Waiting::nothing) {
        // The clock is read only at every 64th step. The step due now is not run before the break,
        // so _pc still points at it, and _waiting stays nothing, which sends onWake() straight
        // back to advance().
        if (++done % 64 == 0 && _clock.nowMs() - sliceStart >= kSliceMs) {
            // A long run of steps that wait for nothing must not hold the loop.
            _clock.wakeAt(_clock.nowMs(), [this] { onWake(); });
            break;
        }
        if (!step()) {
            break;
        }
    }
    _advancing = false;
    if (_running) {
        emit progressed();
    }
}

bool SequenceRunner::step() {
    if (_pc >= _script.steps.size()) {
        finish(SequenceResult::Outcome::passed);
        return false;
    }
    const SequenceStep& step = _script.steps[_pc];
    const qint64 now = _clock.nowMs();
    if (step.kind != SequenceStepKind::command) {
        announce(step, {});
    }
    switch (step.kind) {
        case SequenceStepKind::command: {
            // Filled in a copy: inside a repeat the next pass must start from the ${name} form
            // again and take the newest captures.
            QString command = step.command;
            QString unknown;
            if (!fill(command, &unknown)) {
                _result.name = unknown;
                finish(SequenceResult::Outcome::unknownName);
                return false;
            }
            announce(step, command);
            // What an expect sees starts with this command's answer.
            _since.clear();
            // The step is counted before the send because the send may come back into this object.
            // An answer that arrives during it lands in _since, which is why that was cleared
            // first, and a stop or a lost link shows in _running afterwards.
            ++_pc;
            ++_stepsDone;
            _send(command);
            return _running;
        }
        case SequenceStepKind::wait:
            // Due a fixed time after the previous due time, so waits do not drift.
            _waitBaseMs += step.value;
            // With the base at 1000, two waits of 50 are due at 1050 and 1100, however late the
            // first wake is. A due time already passed counts as done at once, so after a wake at
            // 1110 the second wait takes no time.
            if (_waitBaseMs > now) {
                _dueMs = _waitBaseMs;
                _waiting = Waiting::time;
                _clock.wakeAt(_dueMs, [this] { onWake(); });
                return false;
            }
            break;
        case SequenceStepKind::expect: {
            _expect = std::make_unique<StreamMatcher>(step.pattern);
            // What came in since the command is tried first, so an answer that arrived during a
            // wait still counts.
            const QByteArray since = std::exchange(_since, QByteArray());
            if (_expect->feed(since)) {
                expectMatched();
                return _running;
            }
            // The limit runs from this moment, not from the command. A step value of -1 takes the
            // run's time-out: at 10000 with 500 in force, the expect is due at 10500.
            _dueMs = now + (step.value >= 0 ? step.value : _timeoutMs);
            _waiting = Waiting::pattern;
            _clock.wakeAt(_dueMs, [this] { onWake(); });
            return false;
        }
        case SequenceStepKind::fail: {
            const size_t at = _pc;
            // Inside a repeat the same step comes by on each pass; the index check keeps one
            // matcher per step. That matcher is fed only chunks that arrive from now on, not what
            // _since already holds.
            const bool watched = std::any_of(_fails.cbegin(), _fails.cend(),
                                             [at](const FailWatch& w) { return w.step == at; });
            if (!watched) {
                _fails.push_back({at, std::make_unique<StreamMatcher>(step.pattern)});
            }
            break;
        }
        case SequenceStepKind::timeout:
            _timeoutMs = step.value;
            break;
        case SequenceStepKind::repeat:
            ++_stepsDone;
            // Zero passes jumps beyond the matching end without pushing a loop. For 3, left starts
            // at 2: end goes back twice, counting it down to 0, then pops, which makes three
            // passes. Both repeat and end set _pc themselves and so return before the shared
            // increment.
            if (step.value == 0) {
                _pc = size_t(step.partner) + 1;
            } else {
                _loops.push_back({int(_pc), step.value - 1});
                ++_pc;
            }
            return true;
        case SequenceStepKind::end: {
            ++_stepsDone;
            // The innermost loop is last. It exists because parse() pairs each end with an earlier
            // repeat, and a repeat of zero skips its end too.
            Loop& loop = _loops.back();
            if (loop.left > 0) {
                --loop.left;
                _pc = size_t(loop.repeat) + 1;
            } else {
                _loops.pop_back();
                ++_pc;
            }
            return true;
        }
    }
    ++_pc;
    ++_stepsDone;
    return true;
}

void SequenceRunner::announce(const SequenceStep& step, const QString& command) {
    static const QMetaMethod signal = QMetaMethod::fromSignal(&SequenceRunner::stepStarted);
    if (!isSignalConnected(signal)) {
        return;
    }
    QString what;
    switch (step.kind) {
        case SequenceStepKind::command:
            what = QStringLiteral("send ") + command;
            break;
        case SequenceStepKind::wait:
            what = QStringLiteral("wait %1 ms").arg(step.value);
            break;
        case SequenceStepKind::expect:
            what = QStringLiteral("expect %1 within %2 ms")
                       .arg(quoted(step.pattern->source()))
                       .arg(step.value >= 0 ? step.value : _timeoutMs);
            break;
        case SequenceStepKind::fail:
            what = QStringLiteral("fail on %1").arg(quoted(step.pattern->source()));
            break;
        case SequenceStepKind::timeout:
            what = QStringLiteral("time-out %1 ms").arg(step.value);
            break;
        case SequenceStepKind::repeat:
            what = QStringLiteral("repeat %1 times").arg(step.value);
            break;
        case SequenceStepKind::end:
            what = QStringLiteral("end of repeat");
            break;
    }
    emit stepStarted(step.lineNo, what);
}

void SequenceRunner::onWake() {
    if (!_running) {
        return;
    }
    switch (_waiting) {
        case Waiting::time:
            // _waitBaseMs keeps the due time rather than the time of this wake, so lateness is not
            // passed on to the next wait.
            _waiting = Waiting::nothing;
            _dueMs = -1;
            ++_pc;
            ++_stepsDone;
            break;
        case Waiting::pattern: {
            const SequenceStep& step = _script.steps[_pc];
            // These go into _result before finish(), which drops the _expect that gaveUp is read
            // from.
            _result.timeoutMs = step.value >= 0 ? step.value : _timeoutMs;
            _result.gaveUp = _expect && _expect->gaveUp();
            finish(SequenceResult::Outcome::timedOut, step.pattern->source());
            return;
        }
        case Waiting::nothing:
            break;
    }
    advance();
}

// Closes the expect at _pc, called from step() when earlier text already matches and from
// received() otherwise. A name captured again replaces its old value. The wait base moves to now,
// so a following wait counts from the match, and the time-out wake is cancelled so it cannot hit a
// later step.
void SequenceRunner::expectMatched() {
    for (const auto& [name, value] : _expect->captures()) {
        _captures.insert(name, value);
    }
    // A following expect sees what came after this match.
    _since = _expect->rest();
    _expect.reset();
    _waiting = Waiting::nothing;
    _dueMs = -1;
    _clock.cancel();
    _waitBaseMs = _clock.nowMs();
    ++_pc;
    ++_stepsDone;
}

// The chunk is noted first so that a failure message can show text from it. Fail patterns come
// before the expect: a chunk that satisfies both ends the run as failed.
void SequenceRunner::received(QByteArrayView chunk) {
    if (!_running || chunk.isEmpty()) {
        return;
    }
    noteReceived(chunk);
    for (const FailWatch& watch : _fails) {
        if (watch.matcher->feed(chunk)) {
            const SequenceStep& fail = _script.steps[watch.step];
            // finish() empties _fails, the list being walked, so the loop must be left right away.
            finish(SequenceResult::Outcome::failPattern, fail.pattern->source(), fail.lineNo);
            return;
        }
    }
    if (_waiting == Waiting::pattern && _expect) {
        if (_expect->feed(chunk)) {
            expectMatched();
            advance();
        }
        return;
    }
    _since.append(chunk.data(), chunk.size());
    if (_since.size() > kSinceLimit) {
        _since.remove(0, _since.size() - kSinceLimit);
    }
}

// Tracks the last line for the result message. With "VE" held from before, the chunk "R 1.2", CR,
// LF, "OK" leaves "OK" in _partialLine and puts "VER 1.2" in _lastLine.
void SequenceRunner::noteReceived(QByteArrayView chunk) {
    qsizetype end = chunk.size();
    while (end > 0 && !isBreak(chunk[end - 1])) {
        --end;
    }
    if (end == 0) {
        _partialLine = tail(_partialLine + QByteArray(chunk.data(), chunk.size()));
        return;
    }
    // The text after the last break is the line under way; before it, the
    // last line that was not empty.
    const QByteArray before =
        std::exchange(_partialLine, tail(QByteArray(chunk.data() + end, chunk.size() - end)));
    qsizetype lineEnd = end;
    while (lineEnd > 0 && isBreak(chunk[lineEnd - 1])) {
        --lineEnd;
    }
    qsizetype lineStart = lineEnd;
    while (lineStart > 0 && !isBreak(chunk[lineStart - 1])) {
        --lineStart;
    }
    QByteArray line(chunk.data() + lineStart, lineEnd - lineStart);
    if (lineStart == 0) {  // the line began in an earlier chunk
        line.prepend(before);
    }
    // Still empty when the chunk is only breaks and no text was held; the earlier _lastLine then
    // stands.
    if (!line.isEmpty()) {
        _lastLine = tail(std::move(line));
    }
}

void SequenceRunner::stop() {
    if (_running) {
        finish(SequenceResult::Outcome::stopped);
    }
}

void SequenceRunner::linkLost() {
    if (_running) {
        finish(SequenceResult::Outcome::linkLost);
    }
}

// Leaves _pc untouched, since currentLine() reads the failing step from it. State is cleared
// before finished() goes out, so a listener sees a run that is over. Callers set timeoutMs, gaveUp
// and name beforehand.
void SequenceRunner::finish(SequenceResult::Outcome outcome, const QString& pattern,
                            int patternLine) {
    _running = false;
    _clock.cancel();
    _waiting = Waiting::nothing;
    _dueMs = -1;
    _expect.reset();
    _fails.clear();
    _result.outcome = outcome;
    _result.lineNo = outcome == SequenceResult::Outcome::passed ? 0 : currentLine();
    _result.pattern = pattern;
    _result.patternLine = patternLine;
    // An unfinished line is newer than the last finished one, e.g. a prompt with no break after
    // it.
    _result.lastLine = shownLine(_partialLine.isEmpty() ? _lastLine : _partialLine);
    _result.elapsedMs = _clock.nowMs() - _startMs;
    emit finished(_result);
}

// Values are copied into a separate string and not scanned again, so a captured value that
// contains ${x} is not expanded. For "SET ${id} ON" with id 7, "SET " and "7" are copied and from
// moves to 9, leaving " ON" for the end. On an unknown name the command stays unchanged.
bool SequenceRunner::fill(QString& command, QString* unknown) const {
    static const QRegularExpression name(QStringLiteral("\\$\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
    if (!command.contains(QStringLiteral("${"))) {
        return true;
    }
    QString out;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = name.globalMatch(command);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString key = m.captured(1);
        const auto found = _captures.constFind(key);
        if (found == _captures.cend()) {
            *unknown = key;
            return false;
        }
        out += QStringView(command).sliced(from, m.capturedStart() - from);
        out += *found;
        from = m.capturedEnd();
    }
    out += QStringView(command).sliced(from);
    command = out;
    return true;
}

}  // namespace quillon
