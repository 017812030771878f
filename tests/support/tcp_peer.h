#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace quillon::test {

// The device side of a TCP link: a server on 127.0.0.1 with a port the system
// chose. It records every byte received on the current connection, can send
// to it and close it (a remote close). Runs on the test's event loop.
class TcpPeer : public QObject {
    Q_OBJECT
public:
    TcpPeer();
    ~TcpPeer() override;

    bool isListening() const { return _server.isListening(); }
    quint16 port() const { return _port; }
    // Connections accepted so far.
    int connectionCount() const { return _accepted; }
    bool hasClient() const;

    const QByteArray& received() const { return _received; }
    void clearReceived() { _received.clear(); }

    // Sends to the current connection; false when there is none.
    bool send(const QByteArray& bytes);
    // Closes the current connection from this side.
    void closeClient();
    // Stops accepting; the port then refuses connections.
    void stopListening();

    bool waitForClient(int timeoutMs = 5000);
    bool waitForReceived(qsizetype bytes, int timeoutMs = 5000);

private:
    QTcpServer _server;
    QPointer<QTcpSocket> _client;
    QByteArray _received;
    quint16 _port = 0;
    int _accepted = 0;
};

// A port on 127.0.0.1 where nothing listens (chosen by the system, then freed).
quint16 closedLocalPort();

}  // namespace quillon::test
