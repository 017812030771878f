/*
 * Converts the tag panel's settings to and from JSON, where reading starts from a default object
 * and replaces the fields that are present.
 */
#include "model/tag_settings.h"

#include "model/json_fields.h"

#include <cmath>
#include <stdexcept>

namespace quillon {

using namespace json_fields;

nlohmann::ordered_json TagSettings::toMap() const {
    nlohmann::ordered_json map;
    map["pattern"] = pattern.toStdString();
    map["panel_visible"] = panelVisible;
    map["panel_fraction"] = panelFraction;  // a double always dumps with a fraction
    return map;
}

TagSettings TagSettings::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) {
        throw std::runtime_error("tag settings are not a JSON object");
    }
    TagSettings settings;
    if (auto pattern = optionalString(object, "pattern")) {
        settings.pattern = std::move(*pattern);
    }
    if (const auto visible = optionalBool(object, "panel_visible")) {
        settings.panelVisible = *visible;
    }
    if (const nlohmann::json* value = present(object, "panel_fraction")) {
        // The stored type counts, not just the value: an integer 1 is refused here, while 1.0 gets
        // past this test and fails the range check. toMap writes a double, so 0.5 reads back.
        if (!value->is_number_float()) {
            reject("panel_fraction", "is not a number with a fraction");
        }
        const double fraction = value->get<double>();
        // Both ends are excluded, so neither the panel nor the rest of the window can get a zero
        // share.
        if (!std::isfinite(fraction) || fraction <= 0.0 || fraction >= 1.0) {
            reject("panel_fraction", "is out of range");
        }
        settings.panelFraction = fraction;
    }
    return settings;
}

}  // namespace quillon
