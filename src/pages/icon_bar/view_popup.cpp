/*
 * Builds the view settings form and keeps its controls in step with the settings holder. A user's
 * change goes from a control's signal straight to the holder, and the watch on the holder's
 * provider calls refresh, which writes the settings back into the switches and drop-downs with the
 * switches' signals blocked. The response limit works differently: the constructor fills its
 * field, refresh leaves it alone, and the key filter and edit handler keep it to digits. Saving
 * waits until the dialog has closed.
 */
#include "pages/icon_bar/view_popup.h"

#include "core/registry.h"
#include "core/theme_mode.h"
#include "widgets/scaffold_dialog.h"
#include "widgets/theme_selector.h"
#include "pages/icon_bar/choice_box.h"
#include "provider/settings_file_save.h"
#include "widgets/toggle_switch.h"
#include "provider/view_settings_notifier.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <cmath>
#include <limits>

namespace quillon {

namespace {

constexpr int kLimitFieldWidth = 100;

// 13.0 pt, 16.0 pt, ...; a size with a finer fraction keeps it.
QString points(double size) {
    // A whole size gets exactly one decimal, so 13 becomes "13.0 pt". Others use the default
    // number format, which keeps the fraction: 13.25 becomes "13.25 pt".
    const bool whole = std::floor(size) == size;
    return (whole ? QString::number(size, 'f', 1) : QString::number(size)) + QStringLiteral(" pt");
}

// Accepts ASCII digits and no others. QChar::isDigit would also let through digits of other
// scripts, and subtracting u'0' in responseLimitFromText would turn those into wrong numbers.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Keeps the digits in their order. Besides cleaning the text, onLimitEdited uses the length of the
// result to count the digits before the cursor.
QString digitsOf(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (isDigit(c)) {
            digits.append(c);
        }
    }
    return digits;
}

}  // namespace

int responseLimitFromText(const QString& text) {
    constexpr int kMax = std::numeric_limits<int>::max();
    const QString digits = digitsOf(text);
    // Needs 64 bits: value is at most the largest int before each step, so ten times that plus 9
    // still fits and the check after it sees the true number.
    qint64 value = 0;
    for (const QChar c : digits) {
        value = value * 10 + (c.unicode() - u'0');
        // Stops at the first digit that goes too far: "2147483648" is 214748364 after nine digits,
        // passes the limit on the tenth and gives 2147483647. However long the rest of the text
        // is, it cannot overflow.
        if (value > kMax) {
            return kMax;
        }
    }
    return static_cast<int>(value);
}

ViewPopup::ViewPopup(Registry& registry, QWidget* parent)
    : SettingsCard(QStringLiteral("View Settings"), parent), _registry(registry) {
    setObjectName(QStringLiteral("viewPopup"));
    // The lambdas below capture this plain pointer, so the holder must outlive the popup.
    ViewSettingsNotifier* holder = registry.read(viewSettingProvider);

    _theme = new ThemeSelector(registry);
    setTitleWidget(_theme);

    _timestamp = new ChoiceBox;
    QList<ChoiceBox::Choice> formats;
    // Each choice carries its enum value as an int. The chosen handler casts it back, and refresh
    // has to pass the same int form.
    for (TimestampFormat f : {TimestampFormat::none, TimestampFormat::hhmmss,
                              TimestampFormat::hhmmssSSS, TimestampFormat::ms}) {
        formats.append({timestampFormatName(f), static_cast<int>(f)});
    }
    _timestamp->setChoices(formats);

    _rxAsHex = new ToggleSwitch;
    _txAsHex = new ToggleSwitch;
    _showCommands = new ToggleSwitch;
    _showLineEndings = new ToggleSwitch;
    _chatStyle = new ToggleSwitch;

    _fontSize = new ChoiceBox;
    QList<ChoiceBox::Choice> sizes;
    for (double size : {13.0, 16.0, 26.0, 36.0, 48.0}) {
        sizes.append({points(size), size});
    }
    _fontSize->setChoices(sizes);

    _orientation = new ChoiceBox;
    QList<ChoiceBox::Choice> orientations;
    for (MainWindowOrientation o :
         {MainWindowOrientation::horizontal, MainWindowOrientation::vertical,
          MainWindowOrientation::autoOrientation}) {
        orientations.append({mainWindowOrientationName(o), static_cast<int>(o)});
    }
    _orientation->setChoices(orientations);

    _responseLimit = new QLineEdit;
    _responseLimit->setObjectName(QStringLiteral("responseLimitField"));
    _responseLimit->setFixedWidth(kLimitFieldWidth);
    // Lets eventFilter see the field's key presses before the field does.
    _responseLimit->installEventFilter(this);

    addRow(QStringLiteral("Timestamp:"), _timestamp);
    addRow(QStringLiteral("Rx as Hex:"), _rxAsHex);
    addRow(QStringLiteral("Commands as Hex:"), _txAsHex);
    addRow(QStringLiteral("Show commands:"), _showCommands);
    addRow(QStringLiteral("Show line endings:"), _showLineEndings);
    addRow(QStringLiteral("Chat Style:"), _chatStyle);
    addRow(QStringLiteral("Font Size:"), _fontSize);
    addRow(QStringLiteral("Orientation:"), _orientation, QStringLiteral("CTRL+1 to toggle"));
    addRow(QStringLiteral("Response Limit:"), _responseLimit);

    connect(_timestamp, &ChoiceBox::chosen, this, [holder](const QVariant& v) {
        holder->tsFormat(static_cast<TimestampFormat>(v.toInt()));
    });
    connect(_rxAsHex, &ToggleSwitch::toggled, this, [holder](bool on) { holder->rxAsHex(on); });
    connect(_txAsHex, &ToggleSwitch::toggled, this, [holder](bool on) { holder->txAsHex(on); });
    // Switching commands off also clears chat style in the holder. Switching them on again does
    // not bring chat style back; the user has to turn it on.
    connect(_showCommands, &ToggleSwitch::toggled, this, [holder](bool on) {
        holder->showCommands(on);
        if (!on) {
            // Chat bubbles need the commands beside the answers.
            holder->chatStyle(false);
        }
    });
    connect(_showLineEndings, &ToggleSwitch::toggled, this,
            [holder](bool on) { holder->showLineEndings(on); });
    connect(_chatStyle, &ToggleSwitch::toggled, this, [holder](bool on) { holder->chatStyle(on); });
    connect(_fontSize, &ChoiceBox::chosen, this,
            [holder](const QVariant& v) { holder->fontSize(v.toDouble()); });
    connect(_orientation, &ChoiceBox::chosen, this, [holder](const QVariant& v) {
        holder->orientation(static_cast<MainWindowOrientation>(v.toInt()));
    });
    // textEdited comes from the user's edits and not from setText, so neither the initial fill
    // below nor the rewrite inside onLimitEdited calls the slot again.
    connect(_responseLimit, &QLineEdit::textEdited, this, &ViewPopup::onLimitEdited);

    QPushButton* ok = addButton(QStringLiteral("OK"));
    connect(ok, &QPushButton::clicked, this, &ViewPopup::closeDialog);

    // The field is the dialog's own state: filled once, then the user's.
    _responseLimit->setText(QString::number(holder->settings().responseLimit));

    // Comes after the rows, since it evens out the drop-downs found in them.
    evenOutChoiceWidths();
    registry.watch(themeProvider, this, [this] { applyTheme(); });
    registry.watch(viewSettingProvider, this, [this] { refresh(); });
    // The first fill of the controls; the watch above takes care of later changes.
    refresh();
}

void ViewPopup::refresh() {
    const ViewSettings& s = _registry.read(viewSettingProvider)->settings();
    _timestamp->showValue(static_cast<int>(s.tsFormat), timestampFormatName(s.tsFormat));
    _fontSize->showValue(s.fontSize, points(s.fontSize));
    _orientation->showValue(static_cast<int>(s.orientation),
                            mainWindowOrientationName(s.orientation));
    // The blockers last until the end of the function. Without them setChecked could run the
    // toggled handlers and write to the holder in the middle of a refresh; the one for show
    // commands might even clear chat style.
    const QSignalBlocker a(_rxAsHex);
    const QSignalBlocker b(_txAsHex);
    const QSignalBlocker c(_showCommands);
    const QSignalBlocker d(_showLineEndings);
    const QSignalBlocker e(_chatStyle);
    _rxAsHex->setChecked(s.rxAsHex);
    _txAsHex->setChecked(s.txAsHex);
    _showCommands->setChecked(s.showCommands);
    _showLineEndings->setChecked(s.showLineEndings);
    _chatStyle->setChecked(s.chatStyle);
    // Mirrors the rule in the show commands handler: chat style can be chosen only while commands
    // are shown.
    _chatStyle->setEnabled(s.showCommands);
}

void ViewPopup::onLimitEdited(const QString& text) {
    // Typed keys are filtered below; a paste keeps only its digits.
    const QString digits = digitsOf(text);
    // Pasting "1,5" after the 2 of "20" gives "21,50" with the cursor at 4. The text before the
    // cursor, "21,5", holds three digits, so the field becomes "2150" with the cursor at 3, still
    // right behind the pasted part. The position is worked out first because setText moves the
    // cursor to the end.
    if (digits != text) {
        const int cursor =
            static_cast<int>(digitsOf(text.left(_responseLimit->cursorPosition())).size());
        _responseLimit->setText(digits);
        _responseLimit->setCursorPosition(cursor);
    }
    // Runs on each edit, so the holder follows the typing; an emptied field sets the limit to 0.
    _registry.read(viewSettingProvider)->responseLimit(responseLimitFromText(digits));
}

bool ViewPopup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _responseLimit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool command = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        const QString text = key->text();
        // Keys that edit or move must get through: arrows carry no text, Backspace carries a
        // control character that is not printable, and Control or Meta combinations such as paste
        // are let through whatever their text.
        if (!command && !text.isEmpty() && text.front().isPrint() && !isDigit(text.front())) {
            return true;  // only digits may be typed
        }
    }
    return SettingsCard::eventFilter(watched, event);
}

void showViewPopup(Registry& registry, QWidget* context) {
    // Returns once the dialog has closed, so the save below writes the final values in one go. It
    // runs whether or not something was changed.
    showScaffoldDialog(context, new ViewPopup(registry));
    saveSettingsFile(registry, QStringLiteral("view_settings.json"),
                     [&registry] { registry.read(viewSettingProvider)->saveViewSettings(); });
}

}  // namespace quillon
