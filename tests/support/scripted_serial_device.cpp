/*
 * Plays a device on the far end of a serial rig. A timer compares the rig's growing record with
 * what was already seen, cuts the new bytes into commands and queues the replies, then pushes out
 * as much as the port accepts. Answers and stream lines share one outgoing buffer, so they leave
 * in the order they were made, and whatever the port refuses stays there for the next tick.
 */
#include "support/scripted_serial_device.h"

#include <utility>

namespace quillon::test {

namespace {
constexpr int kPollMs = 2;
constexpr qsizetype kBatch = 64 * 1024;  // stream bytes made ready at a time
}  // namespace

ScriptedSerialDevice::ScriptedSerialDevice(SerialRig& rig, QByteArray commandEnding,
                                           QByteArray replyEnding)
    : _rig(rig), _commandEnding(std::move(commandEnding)), _replyEnding(std::move(replyEnding)) {
    _timer.setInterval(kPollMs);
    connect(&_timer, &QTimer::timeout, this, &ScriptedSerialDevice::poll);
    _timer.start();
}

void ScriptedSerialDevice::answer(const QByteArray& command, const QList<QByteArray>& lines) {
    _answers.insert(command, lines);
}

void ScriptedSerialDevice::streamOn(const QByteArray& command, qint64 count,
                                    const QByteArray& prefix) {
    _streams.insert(command, {count, prefix});
}

// Polls once more first, so that commands which arrived just before the unplugging are still
// recorded. Replies that remain unsent are dropped with the connection.
void ScriptedSerialDevice::unplug() {
    poll();
    _rig.unplug();
    _plugged = false;
    _streamLeft = 0;
    _outgoing.clear();
}

bool ScriptedSerialDevice::replug() {
    const bool done = _rig.replug();
    _plugged = done;
    // The rig starts a new record for the new device.
    _seen = 0;
    // The record here restarts along with the rig's; an old offset would hide the new device's
    // first bytes.
    _received.clear();
    _pending.clear();
    _commands.clear();
    return done;
}

void ScriptedSerialDevice::poll() {
    if (!_plugged) {
        return;
    }
    const QByteArray& all = _rig.received();
    if (all.size() > _seen) {
        // The record is cumulative: with 10 bytes seen and 14 there now, only the last 4 are
        // taken.
        const QByteArray bytes = all.mid(_seen);
        _seen = all.size();
        _received += bytes;
        _pending += bytes;
        // An incomplete command stays pending until a later poll brings its ending.
        for (qsizetype end = _pending.indexOf(_commandEnding); end >= 0;
             end = _pending.indexOf(_commandEnding)) {
            const QByteArray command = _pending.left(end);
            _pending.remove(0, end + _commandEnding.size());
            _commands.append(command);
            handleCommand(command);
        }
    }
    // Runs even when nothing new came in, since a running stream or a full port still needs to go
    // on.
    pump();
}

void ScriptedSerialDevice::handleCommand(const QByteArray& command) {
    if (const auto it = _answers.constFind(command); it != _answers.constEnd()) {
        QByteArray reply;
        for (const QByteArray& line : *it) {
            reply += line + _replyEnding;
        }
        send(reply);
    }
    if (const auto it = _streams.constFind(command); it != _streams.constEnd()) {
        // Only sets the stream up; the pump at the end of the same poll sends its first lines.
        // Numbering starts at 1 again for each request.
        _streamLeft = it->first;
        _streamPrefix = it->second;
        _streamNext = 1;
    }
}

void ScriptedSerialDevice::send(const QByteArray& bytes) {
    _outgoing += bytes;
    pump();
}

// Alternates between filling the buffer and writing it, until there is nothing left to send, the
// port takes no more or the write fails.
void ScriptedSerialDevice::pump() {
    while (_plugged) {
        // Lines are made only as the port takes them, so a stream never piles up here.
        while (_streamLeft > 0 && _outgoing.size() < kBatch) {
            _outgoing += _streamPrefix + QByteArray::number(_streamNext++) + _replyEnding;
            --_streamLeft;
            ++_streamed;
        }
        if (_outgoing.isEmpty()) {
            return;
        }
        const qsizetype taken = _rig.writeSome(_outgoing);
        // A negative result is a failed write: the rest is given up and the failure is kept in the
        // flag.
        if (taken < 0) {
            _ok = false;
            _outgoing.clear();
            _streamLeft = 0;
            return;
        }
        if (taken == 0) {
            return;  // the port is full; the next poll goes on
        }
        // The port may take only part, so just those bytes are removed and the rest keeps its
        // place.
        _outgoing.remove(0, taken);
    }
}

}  // namespace quillon::test
