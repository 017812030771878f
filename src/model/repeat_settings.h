#pragma once

#include <nlohmann/json.hpp>

namespace quillon {

// The interval and count last used for sending a command repeatedly. Stored
// as "repeat_settings.json".
struct RepeatSettings {
    static constexpr int kMinIntervalMs = 10;
    static constexpr int kMaxIntervalMs = 3'600'000;

    int intervalMs = 1000;
    int times = 0;  // 0: until stopped

    bool operator==(const RepeatSettings&) const = default;

    // Keys in file order: intervalMs, times.
    nlohmann::ordered_json toMap() const;
    // Strict: a missing key or null gives the default; a value of the wrong
    // type or outside its range throws std::runtime_error, so a bad file is
    // rejected as a whole.
    static RepeatSettings fromJson(const nlohmann::json& object);
};

}  // namespace quillon
