#pragma once

#include "model/connection_settings.h"
#include "provider/device_connector.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace quillon::bench {

// Connects `connector` over TCP to a peer on 127.0.0.1:`port`; true once the
// link is up.
inline bool connectToLoopback(DeviceConnector& connector, quint16 port) {
    auto settings = std::make_shared<ConnectionSettings>();
    settings->ipAddr = QStringLiteral("127.0.0.1");
    settings->ipPort = port;
    QCoro::waitFor(connector.setConnectionSettings(settings, false));
    QCoro::waitFor(connector.connect());
    return connector.connectionState() == DeviceConnectionState::connected;
}

}  // namespace quillon::bench
