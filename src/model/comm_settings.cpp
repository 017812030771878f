/*
 * Turns the communication settings into JSON with a fixed key order and back. Reading goes through
 * the json_fields helpers, so an absent or null key gets a fallback, while a wrong type throws and
 * no half-read struct is returned.
 */
#include "model/comm_settings.h"

#include "model/json_fields.h"

#include <stdexcept>

namespace quillon {

namespace {

using namespace json_fields;

LineEnding readLineEnding(const nlohmann::json& object, const char* key, LineEnding missing) {
    // The bounds 0 to 3 must match those of lineEndingFromIndex(): that is what lets the next line
    // dereference its result unchecked.
    const auto index = optionalInt(object, key, 0, 3);
    return index ? *lineEndingFromIndex(*index) : missing;
}

int readInt(const nlohmann::json& object, const char* key, int missing) {
    // The cast loses nothing, as optionalInt() limits values to int's range by default.
    return int(optionalInt(object, key).value_or(missing));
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
    s.autoReconnect = optionalBool(object, "auto_reconnect").value_or(true);
    s.txLineEnding = readLineEnding(object, "tx_line_ending", LineEnding::cr);
    s.rxLineEnding = readLineEnding(object, "rx_line_ending", LineEnding::cr);
    // Every field is assigned here, so these fallbacks count, not the member initialisers.
    s.rxTimeout = readInt(object, "rx_timeout", 10);
    s.ctrlChars = optionalBool(object, "ctrl_chars").value_or(false);
    s.reconnectTimeout = readInt(object, "recon_timeout", 10);
    s.terminalEmulation = optionalBool(object, "term_emu").value_or(false);
    return s;
}

}  // namespace quillon
