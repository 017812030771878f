#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace quillon {

class DeviceConnector;

// The connection state machine's states, in index order.
enum class DeviceConnectionState {
    connecting = 0,
    connected = 1,
    disconnecting = 2,
    disconnected = 3
};

// "DeviceConnectionState.connected" and so on.
QString toString(DeviceConnectionState state);

// What a single connect/disconnect button offers in `state`: the connector's
// disconnect when connected, its connect when disconnected, nothing (an empty
// function, the button disabled) while an attempt is running.
std::function<QCoro::Task<>()> getPossibleAction(DeviceConnectionState state,
                                                 DeviceConnector& connector);

}  // namespace quillon
