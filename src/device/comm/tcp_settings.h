#pragma once

#include "device/comm/interface_settings.h"

#include <QString>

#include <utility>

namespace quillon {

// A TCP peer: an IP address or host name and a port.
struct TcpSettings : InterfaceSettings {
    TcpSettings(QString host, int port) : host(std::move(host)), port(port) {}

    QString host;
    int port;
};

}  // namespace quillon
