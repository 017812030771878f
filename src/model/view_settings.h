#pragma once

#include "model/main_window_orientation.h"
#include "model/timestamp_format.h"

#include <nlohmann/json.hpp>

namespace quillon {

// How traffic and commands are shown: time stamps, hexadecimal display, which
// lines appear, chat bubbles, font size, the split's orientation and how many
// recent entries the response window lists. Stored as "view_settings.json".
struct ViewSettings {
    TimestampFormat tsFormat = TimestampFormat::hhmmss;
    bool rxAsHex = false;
    bool txAsHex = false;
    bool showCommands = false;
    bool showLineEndings = false;
    bool chatStyle = false;
    double fontSize = 13.0;  // points
    MainWindowOrientation orientation = MainWindowOrientation::autoOrientation;
    int responseLimit = 1000;

    bool operator==(const ViewSettings&) const = default;

    // Keys in file order: chat_style, ts_format, rx_hex, tx_hex, show_cmd,
    // show_line_endings, font_size (always with a fraction), orientation,
    // response_limit.
    nlohmann::ordered_json toMap() const;
    // Strict: a missing key or null gives the default; a value of the wrong
    // type (an integer font size too) or an index outside its enumeration
    // throws std::runtime_error, so a bad file is rejected as a whole.
    static ViewSettings fromJson(const nlohmann::json& object);
};

}  // namespace quillon
