#include "model/view_settings.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace quillon {

namespace {

using Json = nlohmann::json;

// The value of `key`, or nullptr when it is missing or null.
const Json* present(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

[[noreturn]] void wrongType(const char* key, const char* expected) {
    throw std::runtime_error(std::string("\"") + key + "\" is not " + expected);
}

void readBool(const Json& object, const char* key, bool& field) {
    if (const Json* value = present(object, key)) {
        if (!value->is_boolean()) {
            wrongType(key, "a boolean");
        }
        field = value->get<bool>();
    }
}

// An integer within [low, high]; out-of-range values count as damaged too.
bool readInt(const Json& object, const char* key, qint64 low, qint64 high, qint64& out) {
    const Json* value = present(object, key);
    if (!value) {
        return false;
    }
    if (!value->is_number_integer()) {
        wrongType(key, "an integer");
    }
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(high)) {
            wrongType(key, "within range");
        }
        out = static_cast<qint64>(u);
    } else {
        out = value->get<std::int64_t>();
    }
    if (out < low || out > high) {
        wrongType(key, "within range");
    }
    return true;
}

}  // namespace

nlohmann::ordered_json ViewSettings::toMap() const {
    nlohmann::ordered_json map;
    map["chat_style"] = chatStyle;
    map["ts_format"] = static_cast<int>(tsFormat);
    map["rx_hex"] = rxAsHex;
    map["tx_hex"] = txAsHex;
    map["show_cmd"] = showCommands;
    map["show_line_endings"] = showLineEndings;
    map["font_size"] = fontSize;  // a double always dumps with a fraction
    map["orientation"] = static_cast<int>(orientation);
    map["response_limit"] = responseLimit;
    return map;
}

ViewSettings ViewSettings::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) {
        throw std::runtime_error("view settings are not a JSON object");
    }
    ViewSettings settings;
    readBool(object, "chat_style", settings.chatStyle);
    qint64 index = 0;
    if (readInt(object, "ts_format", 0, 3, index)) {
        settings.tsFormat = static_cast<TimestampFormat>(index);
    }
    readBool(object, "rx_hex", settings.rxAsHex);
    readBool(object, "tx_hex", settings.txAsHex);
    readBool(object, "show_cmd", settings.showCommands);
    readBool(object, "show_line_endings", settings.showLineEndings);
    if (const Json* value = present(object, "font_size")) {
        if (!value->is_number_float()) {
            wrongType("font_size", "a number with a fraction");
        }
        settings.fontSize = value->get<double>();
    }
    if (readInt(object, "orientation", 0, 2, index)) {
        settings.orientation = *mainWindowOrientationFromIndex(index);
    }
    qint64 limit = 0;
    if (readInt(object, "response_limit", std::numeric_limits<int>::min(),
                std::numeric_limits<int>::max(), limit)) {
        settings.responseLimit = static_cast<int>(limit);
    }
    return settings;
}

}  // namespace quillon
