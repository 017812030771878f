/*
 * Converts the view settings to and from JSON. Writing goes through an ordered map, so the keys
 * keep the order of the assignments. Reading starts from a default-constructed object and
 * overwrites just the fields whose keys are present. Both directions spell the key names out, so a
 * key renamed in one must be renamed in the other.
 */
#include "model/view_settings.h"

#include "model/json_fields.h"

#include <stdexcept>

namespace quillon {

namespace {

using namespace json_fields;

void readBool(const nlohmann::json& object, const char* key, bool& field) {
    if (const auto value = optionalBool(object, key)) {
        field = *value;
    }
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
    // The bounds 0 and 3 are none and ms, so the cast yields a named enumerator; a further format
    // needs a higher bound here.
    if (const auto index = optionalInt(object, "ts_format", 0, 3)) {
        settings.tsFormat = static_cast<TimestampFormat>(*index);
    }
    readBool(object, "rx_hex", settings.rxAsHex);
    readBool(object, "tx_hex", settings.txAsHex);
    readBool(object, "show_cmd", settings.showCommands);
    readBool(object, "show_line_endings", settings.showLineEndings);
    if (const nlohmann::json* value = present(object, "font_size")) {
        // 13.0 passes and 13 does not, since the parser stores the latter as an integer.
        if (!value->is_number_float()) {
            reject("font_size", "is not a number with a fraction");
        }
        settings.fontSize = value->get<double>();
    }
    if (const auto index = optionalInt(object, "orientation", 0, 2)) {
        // The dereference relies on the range check just made: 0 to 2 must all map to an
        // orientation.
        settings.orientation = *mainWindowOrientationFromIndex(*index);
    }
    if (const auto limit = optionalInt(object, "response_limit")) {
        settings.responseLimit = static_cast<int>(*limit);
    }
    return settings;
}

}  // namespace quillon
