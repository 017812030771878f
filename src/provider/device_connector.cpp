#include "provider/device_connector.h"

namespace quillon {

DeviceConnector::DeviceConnector(Registry& registry) : _registry(registry) {}

DeviceConnector::~DeviceConnector() = default;

void DeviceConnector::addRxCount(qint64 n) {
    _rxCount += n;
    notifyListeners();
}

void DeviceConnector::resetCounters() {
    _txCount = 0;
    _rxCount = 0;
}

const Entry<DeviceConnector> connectionProvider{
    "connectionProvider", EntryKind::notifying,
    [](Registry& r) { return new DeviceConnector(r); }};

}  // namespace quillon
