/*
 * Converts the encoding to and from its integer index, so renumbering the enum would change what
 * stored files mean.
 */
#include "model/terminal_settings.h"

#include "model/json_fields.h"

#include <stdexcept>

namespace quillon {

using namespace json_fields;

nlohmann::ordered_json TerminalSettings::toMap() const {
    nlohmann::ordered_json map;
    map["encoding"] = static_cast<int>(encoding);
    return map;
}

TerminalSettings TerminalSettings::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) {
        throw std::runtime_error("terminal settings are not a JSON object");
    }
    TerminalSettings settings;
    // The bounds match the enum's first and last values, which keeps the cast valid; a new
    // encoding needs a higher upper bound.
    if (const auto encoding = optionalInt(object, "encoding", 0, 1)) {
        settings.encoding = static_cast<TerminalEncoding>(*encoding);
    }
    return settings;
}

}  // namespace quillon
