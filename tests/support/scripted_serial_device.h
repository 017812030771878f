#pragma once

#include "support/serial_rig.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTimer>

namespace quillon::test {

// A scripted device on the far end of a serial rig port, the serial sibling
// of ScriptedPeer: it cuts what the program sends into command lines at
// `commandEnding`, answers each scripted command with its lines, streams
// numbered lines on request, and records every byte and command received
// since it was last plugged in. The pseudo-terminal gives no notice of
// input, so the port is looked at every few milliseconds while the test's
// event loop runs. Lives on the test's event loop; borrows the rig.
class ScriptedSerialDevice : public QObject {
    Q_OBJECT
public:
    explicit ScriptedSerialDevice(SerialRig& rig, QByteArray commandEnding = "\r",
                                  QByteArray replyEnding = "\r");

    // When `command` arrives, each of `lines` is sent followed by the reply ending.
    void answer(const QByteArray& command, const QList<QByteArray>& lines);
    // When `command` arrives, lines "<prefix><n>" for n = 1..count are sent,
    // as fast as the port takes them.
    void streamOn(const QByteArray& command, qint64 count, const QByteArray& prefix = "line ");

    const QByteArray& received() const { return _received; }
    const QList<QByteArray>& commands() const { return _commands; }
    qint64 linesStreamed() const { return _streamed; }
    // True while lines of a stream are still to be sent or wait in this device.
    bool streaming() const { return _streamLeft > 0 || !_outgoing.isEmpty(); }
    // False after an error while sending (for example writing after an unplug).
    bool ok() const { return _ok; }

    // The device goes away: the port hangs up under the program.
    void unplug();
    // A fresh device under the same port name; what was received is forgotten.
    bool replug();

private:
    void poll();
    void handleCommand(const QByteArray& command);
    void send(const QByteArray& bytes);
    void pump();

    SerialRig& _rig;
    QTimer _timer;
    QByteArray _commandEnding;
    QByteArray _replyEnding;
    qsizetype _seen = 0;  // bytes of the rig's record already taken
    QByteArray _received;
    QByteArray _pending;
    QList<QByteArray> _commands;
    QHash<QByteArray, QList<QByteArray>> _answers;
    QHash<QByteArray, QPair<qint64, QByteArray>> _streams;
    QByteArray _streamPrefix;
    qint64 _streamLeft = 0;
    qint64 _streamNext = 1;
    qint64 _streamed = 0;
    QByteArray _outgoing;  // bytes the port did not take yet
    bool _plugged = true;
    bool _ok = true;
};

}  // namespace quillon::test
