/*
 * Serves one TCP client at a time on the loopback address: a newly accepted socket replaces the
 * one before it and starts the record afresh. Accepting and reading happen in signal handlers, so
 * the test's event loop must run; the waiting calls run it themselves through waitUntil().
 */
#include "support/tcp_peer.h"

#include "support/test_env.h"

#include <QHostAddress>

namespace quillon::test {

TcpPeer::TcpPeer() {
    QObject::connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            ++_accepted;
            if (_client) {
                _client->abort();
                _client->deleteLater();
            }
            _client = socket;
            _received.clear();
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                // A replaced socket lives on until its deferred deletion, so this keeps its late
                // bytes out of the new connection's record.
                if (socket == _client) {
                    _received.append(socket->readAll());
                }
            });
        }
    });
    _server.listen(QHostAddress::LocalHost, 0);
    // Known only after listen(), since port 0 lets the system choose; kept so that port() still
    // answers after stopListening().
    _port = _server.serverPort();
}

TcpPeer::~TcpPeer() {
    if (_client) {
        _client->abort();
        delete _client;
    }
}

bool TcpPeer::hasClient() const {
    return _client && _client->state() == QAbstractSocket::ConnectedState;
}

bool TcpPeer::send(const QByteArray& bytes) {
    if (!hasClient()) {
        return false;
    }
    const bool written = _client->write(bytes) == bytes.size();
    _client->flush();
    return written;
}

void TcpPeer::closeClient() {
    if (_client) {
        _client->flush();
        _client->disconnectFromHost();
    }
}

void TcpPeer::stopListening() {
    _server.close();
}

bool TcpPeer::waitForClient(int timeoutMs) {
    return waitUntil([this] { return hasClient(); }, timeoutMs);
}

bool TcpPeer::waitForReceived(qsizetype bytes, int timeoutMs) {
    return waitUntil([this, bytes] { return _received.size() >= bytes; }, timeoutMs);
}

// The port is freed, not reserved, so use it soon, before another program gets it.
quint16 closedLocalPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace quillon::test
