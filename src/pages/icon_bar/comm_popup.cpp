/*
 * Connects one row of controls per setting to the two notifiers that hold the values. A user's
 * choice goes straight to its notifier, and a change in a notifier comes back through the
 * registry's watch to refresh(), which sets the controls from the stored values. That way back
 * must not look like a user's choice, or it would write to the notifier again. showCommPopup()
 * runs the dialog first and saves the communication settings afterwards.
 */
#include "pages/icon_bar/comm_popup.h"

#include "core/registry.h"
#include "core/theme_mode.h"
#include "model/line_ending.h"
#include "pages/icon_bar/choice_box.h"
#include "provider/comm_settings_notifier.h"
#include "provider/settings_file_save.h"
#include "provider/terminal_settings_notifier.h"
#include "widgets/scaffold_dialog.h"
#include "widgets/toggle_switch.h"

#include <QPushButton>
#include <QSignalBlocker>

#include <initializer_list>

namespace quillon {

namespace {

const QString kRxTimeoutTip =
    QStringLiteral("The time between received bytes, in which they are interpreted as one line");

QString millis(int value) {
    return QString::number(value) + QStringLiteral(" ms");
}

// The value behind each label is the enum's integer, which refresh() uses to find the entry and
// lineEndingOf() turns back into the enum.
QList<ChoiceBox::Choice> lineEndingChoices() {
    QList<ChoiceBox::Choice> choices;
    for (LineEnding e : {LineEnding::none, LineEnding::lf, LineEnding::cr, LineEnding::crlf}) {
        choices.append({lineEndingLabel(e), static_cast<int>(e)});
    }
    return choices;
}

QList<ChoiceBox::Choice> millisChoices(std::initializer_list<int> values) {
    QList<ChoiceBox::Choice> choices;
    for (int value : values) {
        choices.append({millis(value), value});
    }
    return choices;
}

// A number that is no line ending falls back to CR instead of being passed on.
LineEnding lineEndingOf(const QVariant& value) {
    return lineEndingFromIndex(value.toInt()).value_or(LineEnding::cr);
}

QString encodingLabel(TerminalEncoding encoding) {
    return encoding == TerminalEncoding::utf8 ? QStringLiteral("UTF-8") : QStringLiteral("Latin-1");
}

}  // namespace

CommPopup::CommPopup(Registry& registry, QWidget* parent)
    : SettingsCard(QStringLiteral("Communication Settings"), parent), _registry(registry) {
    setObjectName(QStringLiteral("commPopup"));
    CommSettingsNotifier* holder = registry.read(commSettingProvider);

    _txEnding = new ChoiceBox;
    _txEnding->setChoices(lineEndingChoices());
    _rxEnding = new ChoiceBox;
    _rxEnding->setChoices(lineEndingChoices());
    _rxTimeout = new ChoiceBox;
    _rxTimeout->setChoices(millisChoices({0, 10, 50, 100, 500, 1000}));
    _autoReconnect = new ToggleSwitch;
    _reconnectTimeout = new ChoiceBox;
    _reconnectTimeout->setChoices(millisChoices({10, 50, 100, 1000}));
    _terminalEmulation = new ToggleSwitch;
    _encoding = new ChoiceBox;
    // The values 0 and 1 must equal the integers of the enum, because refresh() looks the encoding
    // up by its cast value. A mismatch would make showValue() add an extra entry with the same
    // label.
    _encoding->setChoices(
        {{encodingLabel(TerminalEncoding::latin1), 0}, {encodingLabel(TerminalEncoding::utf8), 1}});

    addRow(QStringLiteral("Tx Line Ending:"), _txEnding);
    addRow(QStringLiteral("Rx Line Ending:"), _rxEnding);
    addRow(QStringLiteral("Rx Timeout:"), _rxTimeout, kRxTimeoutTip);
    addRow(QStringLiteral("Auto-Reconnect:"), _autoReconnect);
    addRow(QStringLiteral("Reconnect Timeout:"), _reconnectTimeout);
    addRow(QStringLiteral("Full Terminal Emulation:"), _terminalEmulation);
    addRow(QStringLiteral("Text Encoding:"), _encoding,
           QStringLiteral("How the terminal reads received bytes beyond ASCII"));

    // A choice box always has a choice, so none is ever empty.
    connect(_txEnding, &ChoiceBox::chosen, this,
            [holder](const QVariant& v) { holder->txLineEnding(lineEndingOf(v)); });
    connect(_rxEnding, &ChoiceBox::chosen, this,
            [holder](const QVariant& v) { holder->rxLineEnding(lineEndingOf(v)); });
    // The entry's value is the plain number of milliseconds, so an extra entry for an unlisted
    // setting can be picked again and gives its own number back.
    connect(_rxTimeout, &ChoiceBox::chosen, this,
            [holder](const QVariant& v) { holder->rxTimeout(v.toInt()); });
    connect(_reconnectTimeout, &ChoiceBox::chosen, this,
            [holder](const QVariant& v) { holder->reconnectTimeout(v.toInt()); });
    connect(_autoReconnect, &ToggleSwitch::toggled, this,
            [holder](bool on) { holder->autoReconnect(on); });
    connect(_terminalEmulation, &ToggleSwitch::toggled, this,
            [holder](bool on) { holder->terminalEmulation(on); });
    TerminalSettingsNotifier* terminal = registry.read(terminalSettingsProvider);
    connect(_encoding, &ChoiceBox::chosen, this, [terminal](const QVariant& v) {
        // Anything but 1 is taken as Latin-1.
        terminal->setEncoding(v.toInt() == 1 ? TerminalEncoding::utf8 : TerminalEncoding::latin1);
    });

    QPushButton* ok = addButton(QStringLiteral("OK"));
    // Just closes: each choice has already reached its notifier, so there is nothing left to
    // apply.
    connect(ok, &QPushButton::clicked, this, &CommPopup::closeDialog);

    // Done once all the boxes have their entries and their rows.
    evenOutChoiceWidths();
    registry.watch(themeProvider, this, [this] { applyTheme(); });
    // Both watches lead to the same full refresh, which reads both notifiers, so it does not
    // matter which of them changed.
    registry.watch(commSettingProvider, this, [this] { refresh(); });
    registry.watch(terminalSettingsProvider, this, [this] { refresh(); });
    // Gives the controls their first values; until here the boxes hold choices but not the stored
    // settings.
    refresh();
}

// Passes a label with every value in case it is not listed: a reconnect time-out of 500 appears as
// "500 ms" between 100 and 1000.
void CommPopup::refresh() {
    const CommSettings& s = _registry.read(commSettingProvider)->settings();
    _txEnding->showValue(static_cast<int>(s.txLineEnding), lineEndingLabel(s.txLineEnding));
    _rxEnding->showValue(static_cast<int>(s.rxLineEnding), lineEndingLabel(s.rxLineEnding));
    _rxTimeout->showValue(s.rxTimeout, millis(s.rxTimeout));
    // The time-out can be set only while the receive line ending is "none"; with LF, CR or CRLF
    // the box still shows its value but is disabled.
    _rxTimeout->setEnabled(s.rxLineEnding == LineEnding::none);
    _reconnectTimeout->showValue(s.reconnectTimeout, millis(s.reconnectTimeout));
    const TerminalEncoding encoding = _registry.read(terminalSettingsProvider)->settings().encoding;
    _encoding->showValue(static_cast<int>(encoding), encodingLabel(encoding));
    {
        // setChecked() emits toggled when the state changes, which would write the value back to
        // the notifier. The choice boxes need no such guard here, since showValue() blocks its own
        // signals.
        const QSignalBlocker a(_autoReconnect);
        const QSignalBlocker b(_terminalEmulation);
        _autoReconnect->setChecked(s.autoReconnect);
        _terminalEmulation->setChecked(s.terminalEmulation);
    }
}

void showCommPopup(Registry& registry, QWidget* context) {
    // Returns once the dialog has closed, so the save below writes the final values once rather
    // than at every choice.
    showScaffoldDialog(context, new CommPopup(registry));
    saveSettingsFile(registry, QStringLiteral("comm_settings.json"),
                     [&registry] { registry.read(commSettingProvider)->saveCommSettings(); });
}

}  // namespace quillon
