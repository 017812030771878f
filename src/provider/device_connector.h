#pragma once

#include "core/notifier.h"
#include "core/registry.h"

namespace quillon {

// Holder of connectionProvider: owns the link to the device, its state
// machine, the byte counters and the reconnect. Event loop thread.
class DeviceConnector : public Notifier {
    Q_OBJECT
public:
    explicit DeviceConnector(Registry& registry);
    ~DeviceConnector() override;

    qint64 txCount() const { return _txCount; }
    qint64 rxCount() const { return _rxCount; }

    // Adds n received bytes and notifies.
    void addRxCount(qint64 n);
    // Sets both counters to 0 without notifying (the clear of the response window).
    void resetCounters();

private:
    Registry& _registry;
    qint64 _txCount = 0;
    qint64 _rxCount = 0;
};

extern const Entry<DeviceConnector> connectionProvider;

}  // namespace quillon
