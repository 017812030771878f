/*
 * Turns the interval and count of repeated sending into an ordered JSON map and reads them back,
 * checking each value against its range.
 */
#include "model/repeat_settings.h"

#include "model/json_fields.h"

#include <limits>
#include <stdexcept>

namespace quillon {

using namespace json_fields;

nlohmann::ordered_json RepeatSettings::toMap() const {
    nlohmann::ordered_json map;
    map["intervalMs"] = intervalMs;
    map["times"] = times;
    return map;
}

RepeatSettings RepeatSettings::fromJson(const nlohmann::json& object) {
    // An array, string or null at the top level is rejected here, before a key is looked up.
    if (!object.is_object()) {
        throw std::runtime_error("repeat settings are not a JSON object");
    }
    RepeatSettings settings;
    // An absent value leaves the member's default of 1000; the upper bound of 3,600,000 fits an
    // int, so the cast loses nothing.
    if (const auto interval = optionalInt(object, "intervalMs", kMinIntervalMs, kMaxIntervalMs)) {
        settings.intervalMs = static_cast<int>(*interval);
    }
    if (const auto times = optionalInt(object, "times", 0, std::numeric_limits<int>::max())) {
        settings.times = static_cast<int>(*times);
    }
    return settings;
}

}  // namespace quillon
