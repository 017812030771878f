#pragma once

#include "pages/icon_bar/settings_card.h"

namespace quillon {

class ChoiceBox;
class Registry;
class ToggleSwitch;

// The communication settings dialog's content: line endings, receive
// time-out, reconnecting and terminal emulation. Every choice goes straight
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

private:
    void refresh();

    Registry& _registry;
    ChoiceBox* _txEnding;
    ChoiceBox* _rxEnding;
    ChoiceBox* _rxTimeout;
    ToggleSwitch* _autoReconnect;
    ChoiceBox* _reconnectTimeout;
    ToggleSwitch* _terminalEmulation;
};

// Shows the dialog over the frame that holds `context`, waits until it has
// closed (by "OK", a click beside it or Escape), then writes
// "comm_settings.json"; a failed write is logged and shown as an error.
void showCommPopup(Registry& registry, QWidget* context);

}  // namespace quillon
