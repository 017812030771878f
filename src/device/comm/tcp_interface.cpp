#include "device/comm/tcp_interface.h"

#include "core/logging_notifier.h"
#include "device/comm/serial_port_error.h"
#include "device/comm/tcp_endpoint.h"

#include <QPointer>
#include <QTcpSocket>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <utility>

#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#endif

namespace quillon {

namespace {

// Why a connect failed, in the words a user looks for: refused, no route,
// timed out, name not found.
QString failureCause(const QTcpSocket& socket) {
    switch (socket.error()) {
        case QAbstractSocket::ConnectionRefusedError:
            return QStringLiteral("connection refused");
        case QAbstractSocket::HostNotFoundError:
            return QStringLiteral("host name not found");
        case QAbstractSocket::SocketTimeoutError:
            return QStringLiteral("connection timed out");
        case QAbstractSocket::NetworkError:
            return QStringLiteral("no route to host (%1)").arg(socket.errorString());
        default:
            return socket.errorString();
    }
}

QString timedOut(const QTcpSocket& socket) {
    return socket.state() == QAbstractSocket::HostLookupState
               ? QStringLiteral("host name lookup timed out")
               : QStringLiteral("connection timed out");
}

// Waits until the socket is connected, has failed, or the time-out passed;
// answers an empty text on success, else what went wrong.
QCoro::Task<QString> waitConnected(QTcpSocket* socket, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (socket->state() != QAbstractSocket::ConnectedState) {
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            co_return failureCause(*socket);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            co_return timedOut(*socket);
        }
        const auto changed = co_await qCoro(socket, &QAbstractSocket::stateChanged,
                                            std::max(left, std::chrono::milliseconds(1)));
        if (!changed) {
            co_return timedOut(*socket);
        }
    }
    co_return QString();
}

}  // namespace

TcpInterface::TcpInterface(TcpSettings settings, QObject* parent)
    : CommInterface(parent),
      _settings(std::move(settings)),
      _console(makeConsoleLogger("TcpInterface")) {
    _passOnTimer.setSingleShot(true);
    QObject::connect(&_passOnTimer, &QTimer::timeout, this, &TcpInterface::passOn);
}

TcpInterface::~TcpInterface() {
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
        delete _socket;
    }
}

QCoro::Task<bool> TcpInterface::connect(ConnectionErrorCallback onError) {
    if (_socket) {
        co_return true;
    }
    QPointer<TcpInterface> self(this);
    // The attempt's socket belongs to this frame until it has connected.
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(_settings.host, quint16(_settings.port));
    const QString failure = co_await waitConnected(socket.get(), connectTimeout);
    if (!self) {
        co_return false;
    }
    if (!failure.isEmpty() || _socket) {
        if (_socket) {
            co_return true;  // another attempt won meanwhile
        }
        _console->error("Cannot connect to {}: {}",
                        hostPortText(_settings.host, _settings.port).toStdString(),
                        failure.toStdString());
        onError(LinkError(failure), QStringLiteral("TcpInterface::connect"));
        co_return false;
    }
    _socket = socket.release();
    _socket->setParent(this);
    // Each command goes out when written: small writes held back for an
    // acknowledgement would sit unsent in the kernel and count as busy.
    _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A bounded buffer hands a fast stream over in pieces, one per loop turn,
    // instead of one ever-growing block that stalls the window while it is
    // copied and split; the rest waits in the system's buffer, nothing is lost.
    _socket->setReadBufferSize(readBufferBytes);
    _onError = std::move(onError);
    _lost = false;
    _holding = false;
    _lastChunkBytes = 0;
    _lossUntold = false;
    _readPaused = false;  // a consumer still behind pauses the new link again
    QObject::connect(_socket, &QTcpSocket::readyRead, this, &TcpInterface::onReadyRead);
    QObject::connect(_socket, &QTcpSocket::disconnected, this,
                     [this] { onLinkLost(QStringLiteral("the peer closed the connection")); });
    QObject::connect(_socket, &QTcpSocket::errorOccurred, this,
                     [this](QAbstractSocket::SocketError) {
                         const QString reason = _socket->errorString();
                         if (_onError) {
                             _onError(LinkError(reason), QStringLiteral("TcpInterface socket"));
                         }
                         onLinkLost(reason);
                     });
    co_return true;
}

void TcpInterface::onReadyRead() {
    if (!_socket || _readPaused || _passOnTimer.isActive()) {
        return;  // a pass-on is due at the end of the gap and takes this too
    }
    const qint64 gapMs = kHandOverGap.count();
    if (_sincePassOn.isValid() && !_sincePassOn.hasExpired(gapMs)) {
        _passOnTimer.start(int(gapMs - _sincePassOn.elapsed()));
        holdReads();
        return;
    }
    passOn();
}

// For the rest of the gap the socket takes nothing more from the system: a
// buffer limit no larger than what it holds turns its read notifier off, so
// a device sending line by line no longer wakes the window per line. A fast
// stream (a large read now or at the last pass-on) keeps filling the
// socket's own buffer as before, so the system's smaller one never holds
// the sender back.
void TcpInterface::holdReads() {
#ifdef Q_OS_LINUX
    const qint64 held = _socket->bytesAvailable();
    if (held > 0 && held <= holdLimitBytes && _lastChunkBytes <= holdLimitBytes) {
        _socket->setReadBufferSize(held);
        _holding = true;
    }
#endif
}

void TcpInterface::releaseReads() {
    if (std::exchange(_holding, false) && _socket) {
        _socket->setReadBufferSize(readBufferBytes);
    }
}

void TcpInterface::passOn() {
    _passOnTimer.stop();
    if (!_socket || _readPaused) {
        releaseReads();
        return;
    }
    QByteArray chunk = _socket->readAll();
    // Whatever the system took in meanwhile came after it. The socket is
    // only told to read again after this, so nothing overtakes.
    if (std::exchange(_holding, false)) {
        appendSystemBytes(chunk, readBufferBytes - chunk.size());
        _socket->setReadBufferSize(readBufferBytes);
    }
    if (chunk.isEmpty()) {
        return;
    }
    _sincePassOn.start();
    _lastChunkBytes = chunk.size();
    if (_listening) {
        emit rxData(chunk);
    }
}

// Reads at most `room` bytes the system holds for the socket, straight from
// it. No more than it reports queued are asked for, so a close or an error
// behind them stays there for the socket itself to find and report.
void TcpInterface::appendSystemBytes(QByteArray& chunk, qint64 room) const {
#ifdef Q_OS_LINUX
    const qintptr fd = _socket ? _socket->socketDescriptor() : -1;
    int queued = 0;
    if (fd < 0 || room <= 0 || ::ioctl(int(fd), FIONREAD, &queued) != 0 || queued <= 0) {
        return;
    }
    const qsizetype from = chunk.size();
    const qsizetype wanted = qsizetype(std::min<qint64>(queued, room));
    chunk.resize(from + wanted);
    ssize_t got = -1;
    do {
        got = ::recv(int(fd), chunk.data() + from, size_t(wanted), MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    chunk.resize(from + std::max<qsizetype>(got, 0));
#else
    Q_UNUSED(chunk);
    Q_UNUSED(room);
#endif
}

void TcpInterface::setReadingPaused(bool paused) {
    if (paused == _readPaused) {
        return;
    }
    _readPaused = paused;
    if (paused) {
        // The socket's buffer is what holds a paused stream.
        releaseReads();
        return;
    }
    if (_resumePending) {
        return;
    }
    // A full buffer raises no new readyRead: what waits is taken on a later
    // turn (never inside the caller, which may be handling a chunk).
    _resumePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _resumePending = false;
            if (_readPaused) {
                return;
            }
            passOn();
            if (_lost) {
                reportLoss();
            }
        },
        Qt::QueuedConnection);
}

qint64 TcpInterface::bufferedReadBytes() const {
    return _socket ? _socket->bytesAvailable() : 0;
}

// The peer is gone or the socket failed: what was still buffered is passed
// on, then the stream reports the loss once, so writes are not swallowed by
// a dead link without the user being told. While reading is paused, the
// report waits behind the buffered bytes until reading resumes.
void TcpInterface::onLinkLost(const QString& reason) {
    if (_lost) {
        return;
    }
    _lost = true;
    _lostReason = reason;
    _lossUntold = true;
    passOn();
    if (!_readPaused) {
        reportLoss();
    }
}

void TcpInterface::reportLoss() {
    if (!std::exchange(_lossUntold, false)) {
        return;  // told already
    }
    if (_listening) {
        emit rxError(_lostReason);
    }
}

qint64 TcpInterface::pendingWriteBytes() const {
    if (!_socket) {
        return 0;
    }
    return _socket->bytesToWrite() + kernelQueuedBytes();
}

// Bytes the kernel holds for this socket and has not sent yet: a peer that
// stops reading closes its window and leaves them there, and they would reach
// it in one burst when it reads again. Bytes sent and only waiting for their
// acknowledgement are not counted (a delayed acknowledgement would otherwise
// skip sends on a healthy link); kernels without that query answer the whole
// output queue. Linux only; elsewhere the kernel's share is unknown.
qint64 TcpInterface::kernelQueuedBytes() const {
#ifdef Q_OS_LINUX
    const qintptr fd = _socket ? _socket->socketDescriptor() : -1;
    if (fd < 0) {
        return 0;
    }
    int queued = 0;
    if (::ioctl(int(fd), SIOCOUTQNSD, &queued) == 0 || ::ioctl(int(fd), SIOCOUTQ, &queued) == 0) {
        return std::max(queued, 0);
    }
#endif
    return 0;
}

bool TcpInterface::write(QByteArrayView bytes) {
    if (!_socket) {
        return false;
    }
    if (_lost || _socket->state() != QAbstractSocket::ConnectedState) {
        _console->error("Cannot write to TCP socket: {}",
                        _lost ? "the link is lost" : "the socket is not connected");
        return false;
    }
    if (_socket->write(bytes.data(), bytes.size()) < 0) {
        _console->error("Cannot write to TCP socket: {}", _socket->errorString().toStdString());
        return false;
    }
    return true;
}

QCoro::Task<> TcpInterface::disconnect() {
    if (!_socket) {
        co_return;
    }
    passOn();  // what waits for the end of the gap was received before the close
    QPointer<TcpInterface> self(this);
    QPointer<QTcpSocket> socket(_socket);
    // Our own close is not a lost link.
    _socket->disconnect(this);
    _socket->disconnectFromHost();
    if (_socket->state() != QAbstractSocket::UnconnectedState) {
        const auto closed = co_await qCoro(socket.data(), &QAbstractSocket::disconnected,
                                           std::chrono::milliseconds(1000));
        if (!self) {
            co_return;
        }
        if (!closed && socket) {
            _console->error("Cannot close TCP socket: {}", "the close did not complete in time");
            socket->abort();
        }
    }
    if (socket) {
        socket->deleteLater();
    }
    _socket = nullptr;
}

}  // namespace quillon
