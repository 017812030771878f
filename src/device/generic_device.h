#pragma once

#include "device/comm/comm_interface.h"
#include "device/orvanta_event.h"

#include <QByteArrayView>
#include <QList>
#include <QMetaObject>
#include <QObject>

#include <QCoro/QCoroTask>

#include <spdlog/logger.h>

#include <functional>
#include <memory>

namespace quillon {

// One attached device over a borrowed communication interface: passes every
// received chunk on at once, in arrival order, and turns the life of the
// receive stream into OrvantaEvents, delivered in a later turn of the event
// loop in the order raised. One object per connection attempt. Event loop
// thread.
class GenericDevice : public QObject {
    Q_OBJECT
public:
    using EventCallback = std::function<void(OrvantaEvent)>;
    using DataCallback = std::function<void(QByteArrayView)>;

    GenericDevice(std::shared_ptr<CommInterface> interface, std::shared_ptr<spdlog::logger> logger,
                  QObject* parent = nullptr);
    ~GenericDevice() override;

    QCoro::Task<bool> connect(ConnectionErrorCallback onError, EventCallback onEvent,
                              DataCallback onData);
    // Closes the link and ends both subscriptions; never fails to the caller.
    QCoro::Task<> disconnect();
    bool sendRawCmd(QByteArrayView bytes);
    // Stops or resumes reading the link (backpressure from a slow consumer).
    void setReadingPaused(bool paused);

    // The receive stream's error handler: raises disconnectEvent.
    void handleError(const QString& error);

    const std::shared_ptr<CommInterface>& commInterface() const { return _interface; }

private:
    void addEvent(OrvantaEvent event);
    void cancelReceive();

    std::shared_ptr<CommInterface> _interface;
    std::shared_ptr<spdlog::logger> _log;
    EventCallback _onEvent;
    DataCallback _onData;
    QList<QMetaObject::Connection> _rxSubscription;
    bool _eventsOpen = false;
};

}  // namespace quillon
