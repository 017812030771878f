/*
 * Ties a communication link's signals to callbacks: chunks go to the data callback while the
 * signal is being handled, whereas events are posted to the event loop. connect() awaits the link,
 * then stores the callbacks, subscribes, starts listening and opens the gate for events;
 * disconnect() closes the link first and then undoes this. Either may resume after the object was
 * destroyed, so both check a QPointer before touching members.
 */
#include "device/generic_device.h"

#include <QPointer>

namespace quillon {

GenericDevice::GenericDevice(std::shared_ptr<CommInterface> interface,
                             std::shared_ptr<spdlog::logger> logger, QObject* parent)
    : QObject(parent), _interface(std::move(interface)), _log(std::move(logger)) {}

GenericDevice::~GenericDevice() {
    cancelReceive();
}

QCoro::Task<bool> GenericDevice::connect(ConnectionErrorCallback onError, EventCallback onEvent,
                                         DataCallback onData) {
    QPointer<GenericDevice> self(this);
    // Kept alive by this frame even if the owner lets go meanwhile.
    const std::shared_ptr<CommInterface> link = _interface;
    // Arguments are bound outside the co_await expression: GCC 12 may destroy
    // temporaries made inside one twice.
    QCoro::Task<bool> attempt = link->connect(std::move(onError));
    const bool connected = co_await std::move(attempt);
    if (!self) {
        co_return false;
    }
    if (!connected) {
        _log->error("Device connect failed");
        co_return false;
    }
    // Stored before the subscription, because an arriving chunk calls _onData without testing it;
    // onData must therefore hold a callable.
    _onData = std::move(onData);
    _onEvent = std::move(onEvent);
    CommInterface* source = link.get();
    _rxSubscription = {
        QObject::connect(source, &CommInterface::rxData, this,
                         [this](const QByteArray& chunk) { _onData(chunk); }),
        QObject::connect(source, &CommInterface::rxError, this, &GenericDevice::handleError),
        QObject::connect(source, &CommInterface::rxDone, this,
                         [this] {
                             _log->info("Device receive stream ended");
                             addEvent(OrvantaEvent::finishedEvent);
                         }),
    };
    source->listen();
    // The gate has to open before the next call, or addEvent() would drop connectEvent.
    _eventsOpen = true;
    addEvent(OrvantaEvent::connectEvent);
    co_return true;
}

// The link and the subscription stay as they are; closing them is left to disconnect().
void GenericDevice::handleError(const QString& error) {
    _log->error("Device receive error: {}", error.toStdString());
    _log->error("Device link lost");
    addEvent(OrvantaEvent::disconnectEvent);
}

// The gate is tested when an event is raised, not when it is delivered. Qt discards calls still
// queued when this object is destroyed, so the captured `this` is valid whenever the lambda runs.
void GenericDevice::addEvent(OrvantaEvent event) {
    if (!_eventsOpen) {
        return;
    }
    // Queued calls to one object run in the order posted.
    QMetaObject::invokeMethod(
        this,
        [this, event] {
            if (_onEvent) {
                _onEvent(event);
            }
        },
        Qt::QueuedConnection);
}

// False covers both a link that refused the bytes and one that threw. With TcpInterface, true
// means the socket took the bytes, not that the peer has them.
bool GenericDevice::sendRawCmd(QByteArrayView bytes) {
    try {
        return _interface->write(bytes);
    } catch (const std::exception& error) {
        _log->error("Device write failed: {}", error.what());
        return false;
    }
}

void GenericDevice::setReadingPaused(bool paused) {
    if (_interface) {
        _interface->setReadingPaused(paused);
    }
}

// Both disconnect() and the destructor come here; clearing the list leaves a second run nothing to
// disconnect.
void GenericDevice::cancelReceive() {
    for (const auto& connection : std::as_const(_rxSubscription)) {
        QObject::disconnect(connection);
    }
    _rxSubscription.clear();
    if (_interface) {
        _interface->cancelListen();
    }
}

QCoro::Task<> GenericDevice::disconnect() {
    QPointer<GenericDevice> self(this);
    const std::shared_ptr<CommInterface> link = _interface;
    try {
        co_await link->disconnect();
    } catch (const std::exception& error) {
        if (self) {
            _log->error("Device disconnect failed: {}", error.what());
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // Unsubscribing follows the close, since a link may still deliver while closing: TcpInterface
    // passes on its buffered bytes at the start of its disconnect().
    cancelReceive();
    // Events already raised are still delivered; no new ones are accepted.
    _eventsOpen = false;
}

}  // namespace quillon
