#pragma once

#include "device/comm/comm_interface.h"
#include "device/comm/tcp_settings.h"

#include <QElapsedTimer>
#include <QTimer>

#include <spdlog/logger.h>

#include <chrono>
#include <memory>

class QTcpSocket;

namespace quillon {

// A TCP client link over QTcpSocket. GUI thread. A peer that closes
// the connection, or a socket error, ends the receive stream with rxError, so
// the lost link is noticed like an unplugged serial device. Data arriving
// within kHandOverGap of the last rxData() waits in the system's buffer (or
// the socket's, for a fast stream) for the rest of the gap and goes out with
// what follows it; the window is not woken per packet meanwhile.
class TcpInterface : public CommInterface {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds connectTimeout{1000};
    static constexpr qint64 readBufferBytes = 1 << 20;
    // A first read in a gap up to this size leaves the rest of the gap's
    // bytes in the system's buffer; a larger one is a fast stream.
    static constexpr qint64 holdLimitBytes = 16 << 10;

    explicit TcpInterface(TcpSettings settings, QObject* parent = nullptr);
    ~TcpInterface() override;

    const TcpSettings& settings() const { return _settings; }

    QCoro::Task<bool> connect(ConnectionErrorCallback onError) override;
    QCoro::Task<> disconnect() override;
    bool isConnected() const override { return _socket != nullptr; }
    bool write(QByteArrayView bytes) override;
    // Bytes not yet handed to the kernel plus those the kernel still holds.
    qint64 pendingWriteBytes() const override;

    void listen() override { _listening = true; }
    void cancelListen() override { _listening = false; }
    // While paused the socket's bounded read buffer fills and the system's
    // receive window closes, which slows the peer.
    void setReadingPaused(bool paused) override;
    bool isReadingPaused() const { return _readPaused; }
    // Received bytes held in the socket's buffer, not yet passed on.
    qint64 bufferedReadBytes() const;

private:
    void onReadyRead();
    // Reads what the socket holds and hands it on, now.
    void passOn();
    void holdReads();
    void releaseReads();
    void appendSystemBytes(QByteArray& chunk, qint64 room) const;
    void onLinkLost(const QString& reason);
    void reportLoss();
    qint64 kernelQueuedBytes() const;

    const TcpSettings _settings;
    QTcpSocket* _socket = nullptr;
    ConnectionErrorCallback _onError;
    bool _listening = false;
    bool _lost = false;
    bool _readPaused = false;
    bool _resumePending = false;
    bool _holding = false;  // the socket's read limit is lowered for the gap
    QString _lostReason;    // told once what was buffered has been passed on
    bool _lossUntold = false;
    QTimer _passOnTimer;  // the rest of the gap after the last rxData()
    QElapsedTimer _sincePassOn;
    qint64 _lastChunkBytes = 0;
    std::shared_ptr<spdlog::logger> _console;
};

}  // namespace quillon
