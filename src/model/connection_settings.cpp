#include "model/connection_settings.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace quillon {

namespace {

using Json = nlohmann::json;

[[noreturn]] void reject(const char* key, const char* why) {
    throw std::runtime_error(std::string("\"") + key + "\" " + why);
}

int asInt(const Json& value, const char* key) {
    if (!value.is_number_integer()) {
        reject(key, "is not an integer");
    }
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<int>::max())) {
            reject(key, "is out of range");
        }
        return int(value.get<std::uint64_t>());
    }
    const auto i = value.get<std::int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) {
        reject(key, "is out of range");
    }
    return int(i);
}

const Json& required(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) {
        reject(key, "is missing");
    }
    return *it;
}

// Null when missing or null.
const Json* optional(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::optional<QString> optionalText(const Json& object, const char* key) {
    const Json* value = optional(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        reject(key, "is not a string");
    }
    return QString::fromStdString(value->get<std::string>());
}

QString orNull(const std::optional<QString>& text) {
    return text ? *text : QStringLiteral("null");
}

}  // namespace

QString toString(ConnectionType type) {
    return type == ConnectionType::tcp ? QStringLiteral("ConnectionType.tcp")
                                       : QStringLiteral("ConnectionType.serial");
}

int rateOf(Baudrate baudrate) {
    switch (baudrate) {
        case Baudrate::b9600:
            return 9600;
        case Baudrate::b19200:
            return 19200;
        case Baudrate::b38400:
            return 38400;
        case Baudrate::b57600:
            return 57600;
        case Baudrate::b115200:
            return 115200;
        case Baudrate::b230400:
            return 230400;
        case Baudrate::b460800:
            return 460800;
        case Baudrate::b921600:
            return 921600;
        case Baudrate::b1000000:
            return 1000000;
    }
    return 0;
}

QString toString(Baudrate baudrate) {
    return QStringLiteral("Baudrate.b%1").arg(rateOf(baudrate));
}

std::optional<Baudrate> baudrateFromRate(int rate) {
    for (const Baudrate value : allBaudrates) {
        if (rateOf(value) == rate) {
            return value;
        }
    }
    return std::nullopt;
}

nlohmann::ordered_json ConnectionSettings::toMap() const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["connType"] = static_cast<int>(connType);
    map["ipAddr"] = ipAddr ? nlohmann::ordered_json(ipAddr->toStdString()) : nullptr;
    map["ipPort"] = ipPort ? nlohmann::ordered_json(*ipPort) : nullptr;
    map["serialPort"] = serialPort ? nlohmann::ordered_json(serialPort->toStdString()) : nullptr;
    map["baudrate"] = baudrate;
    return map;
}

ConnectionSettings ConnectionSettings::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) {
        throw std::runtime_error("the connection settings are not a JSON object");
    }
    ConnectionSettings settings;
    const int type = asInt(required(object, "connType"), "connType");
    if (type != 0 && type != 1) {
        reject("connType", "is not a connection type index 0..1");
    }
    settings.connType = static_cast<ConnectionType>(type);
    settings.baudrate = asInt(required(object, "baudrate"), "baudrate");
    settings.ipAddr = optionalText(object, "ipAddr");
    if (const Json* port = optional(object, "ipPort")) {
        settings.ipPort = asInt(*port, "ipPort");
    }
    settings.serialPort = optionalText(object, "serialPort");
    return settings;
}

QString ConnectionSettings::toString() const {
    return QStringLiteral("{%1, %2, %3, %4, %5}")
        .arg(quillon::toString(connType), orNull(ipAddr),
             ipPort ? QString::number(*ipPort) : QStringLiteral("null"), orNull(serialPort),
             QString::number(baudrate));
}

}  // namespace quillon
