#pragma once

#include "pages/icon_bar/settings_card.h"

#include <QStringList>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillon {

class Registry;

// The in-window dialog "Send Repeatedly": the interval and how many times,
// with a message under a field whose value is refused. "Start" starts the
// repeat of the commands it was given and closes; without a link it is
// disabled and the dialog says "Connect first"; with nothing to send (an
// empty or comment-only line) it is disabled and the dialog says so. Event
// loop thread.
class RepeatDialog : public SettingsCard {
    Q_OBJECT
public:
    RepeatDialog(Registry& registry, QStringList commands, QWidget* parent = nullptr);

    // The value a field holds, or the message that refuses it.
    struct Parsed {
        std::optional<int> value;
        QString message;
    };
    static Parsed parseInterval(const QString& text);
    static Parsed parseTimes(const QString& text);
    // Shown instead of "Sends: ..." when there is nothing to send.
    static QString nothingToSendText();

    QLineEdit* intervalField() const { return _interval; }
    QLineEdit* timesField() const { return _times; }
    QLabel* intervalMessage() const { return _intervalMessage; }
    QLabel* timesMessage() const { return _timesMessage; }
    QLabel* connectFirstLabel() const { return _connectFirst; }
    // "Sends: ..." or, with nothing to send, the text saying so.
    QLabel* commandsLabel() const { return _sends; }
    QPushButton* startButton() const { return _start; }
    QPushButton* cancelButton() const { return _cancel; }

    // Starts the repeat when both fields are valid and the link is up;
    // otherwise shows why and stays open. True when it started.
    bool tryStart();

private:
    void refreshLink();

    Registry& _registry;
    QStringList _commands;
    bool _hasCommands = false;
    QLabel* _sends;
    QLineEdit* _interval;
    QLineEdit* _times;
    QLabel* _intervalMessage;
    QLabel* _timesMessage;
    QLabel* _connectFirst;
    QPushButton* _start;
    QPushButton* _cancel;
};

// Opens "Send Repeatedly" for `commands` over the frame that holds `context`
// and waits until it closes.
void showRepeatDialog(Registry& registry, const QStringList& commands, QWidget* context);

}  // namespace quillon
