/*
 * Plays a device behind a TCP port. Incoming bytes are gathered until a command ending appears,
 * and each complete command is looked up in the answers and in the streams, either of which may
 * reply. A stream is fed in batches: the socket's report of written bytes asks for the next one,
 * so memory use stays bounded however long the stream is.
 */
#include "support/scripted_peer.h"

#include <QHostAddress>

#include <utility>

namespace quillon::test {

namespace {
constexpr qint64 kMaxQueued = 256 * 1024;  // bytes waiting in the socket before pausing
}

ScriptedPeer::ScriptedPeer(QByteArray commandEnding, QByteArray replyEnding)
    : _commandEnding(std::move(commandEnding)), _replyEnding(std::move(replyEnding)) {
    connect(&_server, &QTcpServer::newConnection, this, &ScriptedPeer::onNewConnection);
    // Port 0 lets the system pick a free one, so parallel runs don't collide.
    _server.listen(QHostAddress::LocalHost, 0);
}

void ScriptedPeer::answer(const QByteArray& command, const QList<QByteArray>& lines) {
    // Scripting the same command again replaces its earlier answer.
    _answers.insert(command, lines);
}

void ScriptedPeer::streamOn(const QByteArray& command, qint64 count, const QByteArray& prefix) {
    _streams.insert(command, {count, prefix});
}

bool ScriptedPeer::hasClient() const {
    return _client && _client->state() == QAbstractSocket::ConnectedState;
}

void ScriptedPeer::closeClient() {
    if (_client) {
        _client->flush();
        // Closes only after the bytes already queued have been sent.
        _client->disconnectFromHost();
    }
    _streamLeft = 0;
}

void ScriptedPeer::onNewConnection() {
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        ++_accepted;
        if (_client) {
            _client->abort();
            _client->deleteLater();
        }
        _client = socket;
        // Half a command from the previous connection must not be joined to the first bytes of
        // this one.
        _pending.clear();
        connect(socket, &QTcpSocket::readyRead, this, &ScriptedPeer::onReadyRead);
        connect(socket, &QTcpSocket::bytesWritten, this, &ScriptedPeer::pumpStream);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void ScriptedPeer::onReadyRead() {
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    // A replaced socket may still report data, which must not mix with that of the current one.
    if (!socket || socket != _client) {
        return;
    }
    const QByteArray bytes = socket->readAll();
    _received += bytes;
    _pending += bytes;
    // One read may hold several commands or part of one. With "\r" as the ending, "a\rb\rc" yields
    // "a" and "b", and "c" waits for more bytes.
    for (qsizetype end = _pending.indexOf(_commandEnding); end >= 0;
         end = _pending.indexOf(_commandEnding)) {
        const QByteArray command = _pending.left(end);
        _pending.remove(0, end + _commandEnding.size());
        _commands.append(command);
        handleCommand(command);
    }
}

void ScriptedPeer::handleCommand(const QByteArray& command) {
    if (const auto it = _answers.constFind(command); it != _answers.constEnd()) {
        QByteArray reply;
        for (const QByteArray& line : *it) {
            reply += line + _replyEnding;
        }
        // Written before any stream for the same command starts, so the answer comes first.
        _client->write(reply);
    }
    if (const auto it = _streams.constFind(command); it != _streams.constEnd()) {
        _streamLeft = it->first;
        _streamPrefix = it->second;
        _streamNext = 1;
        // Sends the first batch; later ones follow from bytesWritten.
        pumpStream();
    }
}

void ScriptedPeer::pumpStream() {
    if (!hasClient()) {
        _streamLeft = 0;
        return;
    }
    QByteArray batch;
    // The limit is tested before each line, so the queue can pass it by at most one line.
    while (_streamLeft > 0 && _client->bytesToWrite() + batch.size() < kMaxQueued) {
        batch += _streamPrefix + QByteArray::number(_streamNext++) + _replyEnding;
        --_streamLeft;
        ++_streamed;
    }
    if (!batch.isEmpty()) {
        _client->write(batch);
    }
}

}  // namespace quillon::test
