#pragma once

#include <nlohmann/json.hpp>

namespace quillon {

// How the terminal view reads received bytes beyond ASCII; stored by index.
enum class TerminalEncoding { latin1 = 0, utf8 = 1 };

// The terminal view's own settings, stored as "terminal_settings.json" apart
// from the other settings files. Plain value; any thread.
struct TerminalSettings {
    TerminalEncoding encoding = TerminalEncoding::latin1;

    bool operator==(const TerminalSettings&) const = default;

    // Keys in file order: encoding.
    nlohmann::ordered_json toMap() const;
    // Strict: a missing key or null gives the default; a value of the wrong
    // type or out of range throws std::runtime_error, so a bad file is
    // rejected as a whole.
    static TerminalSettings fromJson(const nlohmann::json& object);
};

}  // namespace quillon
