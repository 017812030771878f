#pragma once

#include "pages/icon_bar/settings_card.h"

namespace quillon {

class ChoiceBox;
class Registry;
class ToggleSwitch;

// The communication settings dialog's content: line endings, receive
// time-out, reconnecting, terminal emulation and the terminal's text
// encoding (kept in a file of its own, written when it is chosen). Every choice goes straight
// to the holder, so it is live while the dialog is open; the file is written
// by showCommPopup once the dialog has closed. GUI thread only.
class CommPopup : public SettingsCard {
    Q_OBJECT
public:
    explicit CommPopup(Registry& registry, QWidget* parent = nullptr);

    ChoiceBox* txLineEndingBox() const { return _txEnding; }
    ChoiceBox* rxLineEndingBox() const { return _rxEnding; }
    ChoiceBox* rxTimeoutBox() const { return _rxTimeout; }
    ToggleSwitch* autoReconnectSwitch() const { return _autoReconnect; }
    ChoiceBox* reconnectTimeoutBox() const { return _reconnectTimeout; }
    ToggleSwitch* terminalEmulationSwitch() const { return _terminalEmulation; }
    ChoiceBox* textEncodingBox() const { return _encoding; }

private:
    void refresh();

    Registry& _registry;
    ChoiceBox* _txEnding;
    ChoiceBox* _rxEnding;
    ChoiceBox* _rxTimeout;
    ToggleSwitch* _autoReconnect;
    ChoiceBox* _reconnectTimeout;
    ToggleSwitch* _terminalEmulation;
    ChoiceBox* _encoding;
};

// Shows the dialog over the frame that holds `context`, waits until it has
// closed (by "OK", a click beside it or Escape), then writes
// "comm_settings.json"; a failed write is logged and shown as an error.
void showCommPopup(Registry& registry, QWidget* context);

}  // namespace quillon
