#pragma once

#include "device/comm/interface_settings.h"

#include <QString>

#include <utility>

namespace quillon {

// A serial port by its libserialport name and the framing to apply on open.
// Parity is in libserialport's numbering; -1 leaves the port's parity as it is.
struct SerialSettings : InterfaceSettings {
    SerialSettings(QString portName, int baudrate, int dataBits = 8, int parity = -1,
                   int stopBits = 1)
        : portName(std::move(portName)),
          baudrate(baudrate),
          dataBits(dataBits),
          parity(parity),
          stopBits(stopBits) {}

    QString portName;
    int baudrate;
    int dataBits;
    int parity;
    int stopBits;
};

}  // namespace quillon
