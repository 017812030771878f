/*
 * Converts the chosen device connection to and from JSON and to readable text, and maps baud rate
 * values to numbers. rateOf() is the single table: the name and the reverse lookup are both
 * derived from it. The settings keep the rate as a plain number, so reading also accepts an
 * integer that matches no offered value.
 */
#include "model/connection_settings.h"

#include "model/json_fields.h"

#include <stdexcept>

namespace quillon {

namespace {

using Json = nlohmann::json;

using namespace json_fields;

// Null counts as present here and is refused afterwards by intValue(). The result refers into
// `object`, which must outlive it.
const Json& required(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) {
        reject(key, "is missing");
    }
    return *it;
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
    // Walks the offered values, so a new rate must be added to allBaudrates as well as to
    // rateOf().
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
    // The explicit wrapping makes nullptr convert to a JSON null; beside a bare std::string it
    // would not.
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
    // The range 0 to 1 is checked before the cast, so no unknown type index enters the enum.
    settings.connType =
        static_cast<ConnectionType>(intValue(required(object, "connType"), "connType", 0, 1));
    settings.baudrate = int(intValue(required(object, "baudrate"), "baudrate"));
    settings.ipAddr = optionalString(object, "ipAddr");
    if (const auto port = optionalInt(object, "ipPort")) {
        settings.ipPort = int(*port);
    }
    settings.serialPort = optionalString(object, "serialPort");
    return settings;
}

QString ConnectionSettings::toString() const {
    // The qualified name is needed because the member toString() hides the free functions. One
    // arg() call fills all places in a single pass, so a "%1" inside an address is left as it is.
    return QStringLiteral("{%1, %2, %3, %4, %5}")
        .arg(quillon::toString(connType), orNull(ipAddr),
             ipPort ? QString::number(*ipPort) : QStringLiteral("null"), orNull(serialPort),
             QString::number(baudrate));
}

}  // namespace quillon
