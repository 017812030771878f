#pragma once

#include "pages/icon_bar/settings_card.h"

class QLineEdit;

namespace quillon {

class ChoiceBox;
class Registry;
class ThemeSelector;
class ToggleSwitch;

// The response limit a field's text stands for: its digits as a number, the
// largest int when they are more than an int holds (someone asking for
// everything), 0 when there are none.
int responseLimitFromText(const QString& text);

// The view settings dialog's content: time stamps, hexadecimal display, which
// lines show, chat style, font size, orientation and response limit, with
// the theme switch in its title. Every change goes straight to the holder;
// the file is written by showViewPopup once the dialog has closed. Event loop
// thread only.
class ViewPopup : public SettingsCard {
    Q_OBJECT
public:
    explicit ViewPopup(Registry& registry, QWidget* parent = nullptr);

    ThemeSelector* themeSelector() const { return _theme; }
    ChoiceBox* timestampBox() const { return _timestamp; }
    ToggleSwitch* rxAsHexSwitch() const { return _rxAsHex; }
    ToggleSwitch* txAsHexSwitch() const { return _txAsHex; }
    ToggleSwitch* showCommandsSwitch() const { return _showCommands; }
    ToggleSwitch* showLineEndingsSwitch() const { return _showLineEndings; }
    ToggleSwitch* chatStyleSwitch() const { return _chatStyle; }
    ChoiceBox* fontSizeBox() const { return _fontSize; }
    ChoiceBox* orientationBox() const { return _orientation; }
    QLineEdit* responseLimitField() const { return _responseLimit; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void onLimitEdited(const QString& text);

    Registry& _registry;
    ThemeSelector* _theme;
    ChoiceBox* _timestamp;
    ToggleSwitch* _rxAsHex;
    ToggleSwitch* _txAsHex;
    ToggleSwitch* _showCommands;
    ToggleSwitch* _showLineEndings;
    ToggleSwitch* _chatStyle;
    ChoiceBox* _fontSize;
    ChoiceBox* _orientation;
    QLineEdit* _responseLimit;
};

// Shows the dialog over the frame that holds `context`, waits until it has
// closed (by "OK", a click beside it or Escape), then writes
// "view_settings.json"; a failed write is logged and shown as an error.
void showViewPopup(Registry& registry, QWidget* context);

}  // namespace quillon
