#pragma once

#include "model/line_ending.h"

#include <nlohmann/json.hpp>

namespace quillon {

// How commands are terminated, how received bytes are cut into lines, what
// happens when the link is lost, and whether received data goes to the
// terminal emulator. Stored as "comm_settings.json".
struct CommSettings {
    bool autoReconnect = true;
    LineEnding txLineEnding = LineEnding::cr;
    LineEnding rxLineEnding = LineEnding::cr;
    int rxTimeout = 50;  // milliseconds; 10 when a stored file lacks the key
    bool ctrlChars = false;
    int reconnectTimeout = 10;  // milliseconds
    bool terminalEmulation = false;

    // Keys in file order: auto_reconnect, tx_line_ending, rx_line_ending,
    // rx_timeout, ctrl_chars, recon_timeout, term_emu.
    nlohmann::ordered_json toMap() const;
    // Strict: throws std::runtime_error on a value of the wrong type or a
    // line-ending index outside 0..3.
    static CommSettings fromJson(const nlohmann::json& object);
};

}  // namespace quillon
