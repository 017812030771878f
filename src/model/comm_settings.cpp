#include "model/comm_settings.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace quillon {

namespace {

using Json = nlohmann::json;

// The stored value, or nullptr when the key is absent or null.
const Json* valueOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

bool readBool(const Json& object, const char* key, bool missing) {
    const Json* value = valueOf(object, key);
    if (!value) {
        return missing;
    }
    if (!value->is_boolean()) {
        throw std::runtime_error(std::string("\"") + key + "\" is not a boolean");
    }
    return value->get<bool>();
}

int readInt(const Json& object, const char* key, int missing) {
    const Json* value = valueOf(object, key);
    if (!value) {
        return missing;
    }
    // 50.0 is a float, not an integer, and is rejected like any other wrong type.
    if (!value->is_number_integer()) {
        throw std::runtime_error(std::string("\"") + key + "\" is not an integer");
    }
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<int>::max())) {
            throw std::runtime_error(std::string("\"") + key + "\" is out of range");
        }
        return int(u);
    }
    const auto i = value->get<std::int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) {
        throw std::runtime_error(std::string("\"") + key + "\" is out of range");
    }
    return int(i);
}

LineEnding readLineEnding(const Json& object, const char* key, LineEnding missing) {
    const Json* value = valueOf(object, key);
    if (!value) {
        return missing;
    }
    if (!value->is_number_integer()) {
        throw std::runtime_error(std::string("\"") + key + "\" is not an integer");
    }
    const auto ending =
        lineEndingFromIndex(value->is_number_unsigned()
                                ? qint64(std::min<std::uint64_t>(value->get<std::uint64_t>(), 1000))
                                : qint64(value->get<std::int64_t>()));
    if (!ending) {
        throw std::runtime_error(std::string("\"") + key + "\" is not a line ending index 0..3");
    }
    return *ending;
}

}  // namespace

nlohmann::ordered_json CommSettings::toMap() const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["auto_reconnect"] = autoReconnect;
    map["tx_line_ending"] = static_cast<int>(txLineEnding);
    map["rx_line_ending"] = static_cast<int>(rxLineEnding);
    map["rx_timeout"] = rxTimeout;
    map["ctrl_chars"] = ctrlChars;
    map["recon_timeout"] = reconnectTimeout;
    map["term_emu"] = terminalEmulation;
    return map;
}

CommSettings CommSettings::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) {
        throw std::runtime_error("the settings are not a JSON object");
    }
    CommSettings s;
    s.autoReconnect = readBool(object, "auto_reconnect", true);
    s.txLineEnding = readLineEnding(object, "tx_line_ending", LineEnding::cr);
    s.rxLineEnding = readLineEnding(object, "rx_line_ending", LineEnding::cr);
    s.rxTimeout = readInt(object, "rx_timeout", 10);
    s.ctrlChars = readBool(object, "ctrl_chars", false);
    s.reconnectTimeout = readInt(object, "recon_timeout", 10);
    s.terminalEmulation = readBool(object, "term_emu", false);
    return s;
}

}  // namespace quillon
