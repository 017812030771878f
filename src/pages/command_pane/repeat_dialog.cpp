/*
 * Asks for an interval and a number of times, then hands both to the repeat notifier along with
 * the commands given at construction. Each field goes through a parse function that returns either
 * a value or the message to show. Start and Return both lead to tryStart, and the dialog closes
 * itself only when that succeeds. The commands are fixed while the dialog is open; the link is
 * not, so refreshLink runs again on each state change of the connector.
 */
#include "pages/command_pane/repeat_dialog.h"

#include "core/registry.h"
#include "model/repeat_settings.h"
#include "provider/device_connector.h"
#include "provider/repeat_notifier.h"
#include "view_logic/command_text.h"
#include "widgets/scaffold_dialog.h"
#include "widgets/theme.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace quillon {

namespace {

constexpr int kFieldWidth = 220;
constexpr int kShownCommandChars = 60;

// A whole decimal number within [low, high], blanks around it allowed.
std::optional<int> wholeNumber(const QString& text, qint64 low, qint64 high) {
    const QString trimmed = text.trimmed();
    // Ten digits are enough for the largest int, 2147483647, and can't overflow the 64-bit sum
    // below. The limit counts characters, so a number padded with zeros to eleven is refused
    // whatever its value.
    if (trimmed.isEmpty() || trimmed.size() > 10) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (const QChar c : trimmed) {
        // Only the ASCII digits pass, so a sign, a decimal point or a blank between digits refuses
        // the whole text.
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        // " 250 " is trimmed to 250 and grows as 2, 25, 250.
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value < low || value > high) {
        return std::nullopt;
    }
    // The cast relies on `high` fitting an int; a caller with a larger bound would get a cut-off
    // value.
    return int(value);
}

QLabel* messageLabel(const QString& name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setWordWrap(true);
    SettingsCard::markAsError(label);
    label->hide();
    return label;
}

QLineEdit* field(const QString& name, const QString& accessibleName, int value) {
    auto* edit = new QLineEdit(QString::number(value));
    edit->setObjectName(name);
    edit->setAccessibleName(accessibleName);
    edit->setMinimumWidth(kFieldWidth);
    // Two characters more than wholeNumber accepts after trimming, which leaves some room for
    // blanks around a long number.
    edit->setMaxLength(12);
    return edit;
}

void showMessage(QLabel* label, const QString& text) {
    label->setText(text);
    label->setAccessibleName(text);
    // An empty text hides the label, so a parse result can be passed straight in: its message is
    // empty when the value is good.
    label->setVisible(!text.isEmpty());
}

}  // namespace

RepeatDialog::Parsed RepeatDialog::parseInterval(const QString& text) {
    if (const auto value =
            wholeNumber(text, RepeatSettings::kMinIntervalMs, RepeatSettings::kMaxIntervalMs)) {
        return {value, {}};
    }
    // The bounds are typed into the message, so a change of the two constants has to be made here
    // too.
    return {std::nullopt,
            QStringLiteral("Enter a whole number of milliseconds from 10 to 3600000")};
}

RepeatDialog::Parsed RepeatDialog::parseTimes(const QString& text) {
    // Zero is accepted and stands for repeating until stopped.
    if (const auto value = wholeNumber(text, 0, std::numeric_limits<int>::max())) {
        return {value, {}};
    }
    return {std::nullopt, QStringLiteral("Enter a whole number, 0 to repeat until stopped")};
}

RepeatDialog::RepeatDialog(Registry& registry, QStringList commands, QWidget* parent)
    : SettingsCard(QStringLiteral("Send Repeatedly"), parent),
      _registry(registry),
      _commands(std::move(commands)) {
    setObjectName(QStringLiteral("repeatDialog"));
    setAccessibleName(QStringLiteral("Send Repeatedly"));
    // The fields open with the notifier's current settings.
    const RepeatSettings& last = registry.read(repeatProvider)->settings();

    // What will be sent, shortened to a line. An empty or comment-only line
    // would repeat bare line endings, which nobody means to do.
    _hasCommands = RepeatNotifier::hasSomethingToSend(_commands);
    auto* sends = new QLabel;
    _sends = sends;
    sends->setObjectName(QStringLiteral("repeatCommands"));
    // Commands may contain characters that look like markup; as plain text they are shown as they
    // are.
    sends->setTextFormat(Qt::PlainText);
    QStringList labels;
    for (const QString& command : _commands) {
        labels.append(CommandText::shownCommand(command));
    }
    QString shown = labels.join(QStringLiteral(" | "));
    // Cut after the commands are joined, so the limit holds for the whole line: 75 characters
    // become the first 60 and an ellipsis.
    if (shown.size() > kShownCommandChars) {
        shown = shown.left(kShownCommandChars) + QChar(0x2026);
    }
    sends->setText(_hasCommands ? QStringLiteral("Sends: ") + shown : nothingToSendText());
    sends->setAccessibleName(sends->text());
    sends->setWordWrap(true);

    _interval =
        field(QStringLiteral("repeatInterval"), QStringLiteral("Interval (ms):"), last.intervalMs);
    _times = field(QStringLiteral("repeatTimes"), QStringLiteral("Times:"), last.times);
    _intervalMessage = messageLabel(QStringLiteral("repeatIntervalMessage"));
    _timesMessage = messageLabel(QStringLiteral("repeatTimesMessage"));
    _connectFirst = new QLabel(QStringLiteral("Connect first"));
    _connectFirst->setObjectName(QStringLiteral("repeatConnectFirst"));
    _connectFirst->setAccessibleName(_connectFirst->text());

    QVBoxLayout* form = body();
    form->setSpacing(4);
    form->addWidget(sends);
    form->addSpacing(8);
    for (const auto& [edit, message] :
         {std::pair{_interval, _intervalMessage}, std::pair{_times, _timesMessage}}) {
        // The caption is taken from the field's accessible name, so the visible and the spoken
        // name stay the same.
        auto* label = new QLabel(edit->accessibleName());
        label->setBuddy(edit);
        form->addWidget(label);
        form->addWidget(edit);
        form->addWidget(message);
        form->addSpacing(8);
    }
    form->addWidget(_connectFirst);

    _cancel = addButton(QStringLiteral("Cancel"));
    _start = addButton(QStringLiteral("Start"));
    setTabOrder(_interval, _times);
    setTabOrder(_times, _cancel);
    setTabOrder(_cancel, _start);
    connect(_cancel, &QPushButton::clicked, this, [this] { closeDialog(); });
    connect(_start, &QPushButton::clicked, this, [this] {
        if (tryStart()) {
            closeDialog();
        }
    });
    // Return in a field starts, as the default button would.
    for (QLineEdit* edit : {_interval, _times}) {
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            // Return doesn't pass through the button, so its enabled state has to be tested here;
            // otherwise Return would try to start without a link.
            if (_start->isEnabled() && tryStart()) {
                closeDialog();
            }
        });
        // A refused value's message goes once the value is mended.
        connect(edit, &QLineEdit::textEdited, this, [this, edit] {
            QLabel* message = edit == _interval ? _intervalMessage : _timesMessage;
            // Only a message already on show is updated while typing. A first entry is therefore
            // not called wrong halfway through; that waits for tryStart.
            if (message->isVisible()) {
                const Parsed parsed =
                    edit == _interval ? parseInterval(edit->text()) : parseTimes(edit->text());
                showMessage(message, parsed.message);
            }
        });
    }

    connect(registry.read(connectionProvider), &DeviceConnector::stateChanged, this,
            [this] { refreshLink(); });
    refreshLink();
}

QString RepeatDialog::nothingToSendText() {
    return QStringLiteral(
        "Nothing to send: the line is empty or only a comment. Put the caret on a command, or "
        "select commands, then open this dialog again.");
}

void RepeatDialog::refreshLink() {
    const bool linked = _registry.read(repeatProvider)->canStart();
    _start->setEnabled(linked && _hasCommands);
    // Hidden when there is nothing to send, because connecting would not enable Start in that
    // case.
    _connectFirst->setVisible(!linked && _hasCommands);
}

bool RepeatDialog::tryStart() {
    if (!_hasCommands) {
        return false;
    }
    // Both fields are parsed and both messages set before either can refuse, so two wrong values
    // are reported in one go.
    const Parsed interval = parseInterval(_interval->text());
    const Parsed times = parseTimes(_times->text());
    showMessage(_intervalMessage, interval.message);
    showMessage(_timesMessage, times.message);
    if (!interval.value || !times.value) {
        keepInView({_intervalMessage, _timesMessage});
        return false;
    }
    // The notifier can still refuse after the fields have passed. The dialog then stays open, and
    // the button and hint are brought up to date with the link.
    if (!_registry.read(repeatProvider)->start(_commands, *interval.value, *times.value)) {
        refreshLink();
        return false;
    }
    return true;
}

void showRepeatDialog(Registry& registry, const QStringList& commands, QWidget* context) {
    showScaffoldDialog(context, new RepeatDialog(registry, commands));
}

}  // namespace quillon
