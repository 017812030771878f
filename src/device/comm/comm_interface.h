#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>

namespace quillon {

// Called with what went wrong while opening or running a link, and where: a
// label naming the step that failed ("TcpInterface::connect").
using ConnectionErrorCallback =
    std::function<void(const std::exception& error, const QString& where)>;

// The byte pipe between the program and one device: opens the link, writes
// byte blocks, delivers received bytes as chunks and closes the link. It knows
// nothing about lines or commands. Lives on the GUI thread; the receive
// signals are emitted there too, in arrival order.
class CommInterface : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // While data keeps coming, rxData() follows at most once per gap, with
    // everything received meanwhile; the first data after a quiet gap goes
    // at once. A device sending line by line then costs the receiving side
    // one hand-over per gap instead of one per line.
    static constexpr std::chrono::milliseconds kHandOverGap{20};

    // True when the link is open and configured. Errors met while opening are
    // passed to onError before false is answered.
    virtual QCoro::Task<bool> connect(ConnectionErrorCallback onError) = 0;
    // Closes the link; never fails to the caller (errors are printed).
    virtual QCoro::Task<> disconnect() = 0;
    virtual bool isConnected() const = 0;
    // True when the bytes were handed to the link.
    virtual bool write(QByteArrayView bytes) = 0;
    // Bytes handed to write() that the link has not sent on yet; 0 when idle.
    virtual qint64 pendingWriteBytes() const { return 0; }

    // The receive stream: rxData, rxError and rxDone are delivered once a
    // listener has asked for them, until it cancels.
    virtual void listen() {}
    virtual void cancelListen() {}
    // While paused, the link is not read: what the device sends waits in the
    // system's buffers (and slows the sender through its flow control)
    // instead of in the program. Nothing is dropped; resuming delivers it in
    // order. Pausing twice is the same as once.
    virtual void setReadingPaused(bool paused) { Q_UNUSED(paused); }

signals:
    void rxData(const QByteArray& chunk);
    // The link failed under the listener; no more data follows.
    void rxError(const QString& error);
    // The stream was closed by the interface itself.
    void rxDone();
};

}  // namespace quillon
