#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <optional>

namespace quillon {

// Which link the device is reached over; the index is what is stored.
enum class ConnectionType { tcp = 0, serial = 1 };

// "ConnectionType.tcp" or "ConnectionType.serial".
QString toString(ConnectionType type);

// The baud rates offered, in this order; the rate itself is what is stored.
enum class Baudrate { b9600, b19200, b38400, b57600, b115200, b230400, b460800, b921600, b1000000 };

inline constexpr std::array<Baudrate, 9> allBaudrates{
    Baudrate::b9600,   Baudrate::b19200,  Baudrate::b38400,  Baudrate::b57600,  Baudrate::b115200,
    Baudrate::b230400, Baudrate::b460800, Baudrate::b921600, Baudrate::b1000000};

// Bits per second of the value.
int rateOf(Baudrate baudrate);
// "Baudrate.b115200" and so on.
QString toString(Baudrate baudrate);
// The value with exactly this rate, if one is offered.
std::optional<Baudrate> baudrateFromRate(int rate);

// The device connection the user chose: a TCP address and port, or a serial
// port and its baud rate. Stored as "connection_settings.json".
struct ConnectionSettings {
    ConnectionType connType = ConnectionType::tcp;
    std::optional<QString> ipAddr;
    std::optional<int> ipPort;
    std::optional<QString> serialPort;
    int baudrate = 115200;

    // All five keys in file order, absent fields as null.
    nlohmann::ordered_json toMap() const;
    // Strict for "connType" and "baudrate" (present, integers, a known type
    // index), lenient for the rest (missing counts as null). Throws
    // std::runtime_error for anything else, a non-object included.
    static ConnectionSettings fromJson(const nlohmann::json& object);

    // {ConnectionType.serial, null, null, /dev/ttyUSB0, 115200}
    QString toString() const;

    bool operator==(const ConnectionSettings&) const = default;
};

}  // namespace quillon
