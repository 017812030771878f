#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace quillon::test {

// A scripted device for end-to-end runs: a TCP server on 127.0.0.1 (port
// chosen by the system) that cuts what it receives into command lines at
// `commandEnding`, answers each scripted command with its lines, streams
// numbered lines on request, and records every byte and command received.
// Only the newest connection is served. Lives on the test's event loop.
class ScriptedPeer : public QObject {
    Q_OBJECT
public:
    explicit ScriptedPeer(QByteArray commandEnding = "\r", QByteArray replyEnding = "\r");

    bool isListening() const { return _server.isListening(); }
    quint16 port() const { return _server.serverPort(); }

    // When `command` arrives, each of `lines` is sent followed by the reply ending.
    void answer(const QByteArray& command, const QList<QByteArray>& lines);
    // When `command` arrives, lines "<prefix><n>" for n = 1..count are sent,
    // without letting more than a few hundred KiB wait in the socket.
    void streamOn(const QByteArray& command, qint64 count, const QByteArray& prefix = "line ");

    const QByteArray& received() const { return _received; }
    const QList<QByteArray>& commands() const { return _commands; }
    int connectionCount() const { return _accepted; }
    bool hasClient() const;
    qint64 linesStreamed() const { return _streamed; }
    bool streaming() const { return _streamLeft > 0; }

    // The device goes away: the current connection is closed from this side.
    void closeClient();

private:
    void onNewConnection();
    void onReadyRead();
    void handleCommand(const QByteArray& command);
    void pumpStream();

    QTcpServer _server;
    QPointer<QTcpSocket> _client;
    QByteArray _commandEnding;
    QByteArray _replyEnding;
    QByteArray _received;
    QByteArray _pending;
    QList<QByteArray> _commands;
    QHash<QByteArray, QList<QByteArray>> _answers;
    QHash<QByteArray, QPair<qint64, QByteArray>> _streams;
    QByteArray _streamPrefix;
    qint64 _streamLeft = 0;
    qint64 _streamNext = 1;
    qint64 _streamed = 0;
    int _accepted = 0;
};

}  // namespace quillon::test
