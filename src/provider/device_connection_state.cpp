/*
 * Maps each connection state to a fixed text and to the one action a connect button can offer in
 * it. Both switches list the enumerators without a default, so a compiler that warns about
 * unhandled values points at them when a state is added.
 */
#include "provider/device_connection_state.h"

#include "provider/device_connector.h"

namespace quillon {

QString toString(DeviceConnectionState state) {
    switch (state) {
        case DeviceConnectionState::connecting:
            return QStringLiteral("DeviceConnectionState.connecting");
        case DeviceConnectionState::connected:
            return QStringLiteral("DeviceConnectionState.connected");
        case DeviceConnectionState::disconnecting:
            return QStringLiteral("DeviceConnectionState.disconnecting");
        case DeviceConnectionState::disconnected:
            return QStringLiteral("DeviceConnectionState.disconnected");
    }
    return {};
}

std::function<QCoro::Task<>()> getPossibleAction(DeviceConnectionState state,
                                                 DeviceConnector& connector) {
    switch (state) {
        case DeviceConnectionState::connected:
            // The connector is captured by reference, so it must still exist when the returned
            // function is called.
            return [&connector] { return connector.disconnect(); };
        case DeviceConnectionState::disconnected:
            return [&connector] { return connector.connect(); };
        case DeviceConnectionState::connecting:
        case DeviceConnectionState::disconnecting:
            break;
    }
    return {};
}

}  // namespace quillon
