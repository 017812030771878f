/*
 * Edits a private copy of the connection settings and hands it to the connector on Save. The type
 * buttons, the text fields and the two boxes each write their part into `_settings`, while
 * refresh() sets the type, the visible form and the boxes from the current state. Serial ports
 * come from the shared port list: a scan is followed by _initSelectedSerialPort(), which settles
 * on a port and puts it into the copy. The TCP fields are checked twice, quietly for the target
 * line while typing and with messages on Save. Closing by other means drops the copy.
 */
#include "pages/icon_bar/connection_popup.h"

#include "core/detached_task.h"
#include "core/registry.h"
#include "core/snack_bar_state_notifier.h"
#include "core/theme_mode.h"
#include "device/comm/tcp_endpoint.h"
#include "provider/device_connector.h"
#include "provider/serial_port_list_notifier.h"
#include "view_logic/tcp_form_rules.h"
#include "widgets/scaffold_dialog.h"
#include "widgets/theme.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QValidator>

namespace quillon {

namespace {

constexpr int kFieldWidth = 300;

// Undoes any edit that would leave a text the port pattern does not match.
class PortValidator : public QValidator {
public:
    using QValidator::QValidator;
    // An Invalid result makes the line edit reject the change. Half-typed text counts as
    // Acceptable here, so whether the port is complete and usable is left to
    // tcp_form::portError().
    State validate(QString& input, int&) const override {
        return tcp_form::isPortTextAllowed(input) ? Acceptable : Invalid;
    }
};

// The buddy links the label to its field, also for assistive technology. The label has no parent
// until a layout takes it in.
QLabel* fieldLabel(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

// Starts hidden and so takes no room in the form until validateForm() has something to say.
QLabel* messageLabel() {
    auto* label = new QLabel;
    label->setWordWrap(true);
    SettingsCard::markAsError(label);
    label->hide();
    return label;
}

}  // namespace

ConnectionPopup::ConnectionPopup(Registry& registry, QWidget* parent)
    : SettingsCard(QStringLiteral("Connection Settings"), parent), _registry(registry) {
    setObjectName(QStringLiteral("connectionPopup"));
    setAccessibleName(QStringLiteral("Connection Settings"));

    // The copy: the connector's settings, or a fresh record when it has none.
    const std::shared_ptr<ConnectionSettings>& applied =
        registry.read(connectionProvider)->connectionSettings();
    // A new object, not the connector's shared one; otherwise each keystroke would alter the
    // settings in force.
    _settings = std::make_shared<ConnectionSettings>(applied ? *applied : ConnectionSettings{});

    auto* typeLabel = new QLabel(QStringLiteral("Connection Type:"));
    _serialChoice = new QRadioButton(QStringLiteral("Serial"));
    _serialChoice->setAccessibleName(QStringLiteral("Serial"));
    _tcpChoice = new QRadioButton(QStringLiteral("TCP"));
    _tcpChoice->setAccessibleName(QStringLiteral("TCP"));
    _type = new QButtonGroup(this);
    _type->addButton(_serialChoice);
    _type->addButton(_tcpChoice);

    // TCP: address and port, each with its label above and its message below.
    _tcpForm = new QWidget;
    _address = new QLineEdit;
    _address->setObjectName(QStringLiteral("ipAddress"));
    _address->setPlaceholderText(QStringLiteral("Please enter an IP address or URL"));
    _address->setAccessibleName(QStringLiteral("IP Address/URL"));
    _address->setMinimumWidth(kFieldWidth);
    _port = new QLineEdit;
    _port->setObjectName(QStringLiteral("ipPort"));
    _port->setPlaceholderText(QStringLiteral("Please enter a port"));
    _port->setAccessibleName(QStringLiteral("IP Port"));
    _port->setMinimumWidth(kFieldWidth);
    _port->setValidator(new PortValidator(_port));
    _addressMessage = messageLabel();
    _addressMessage->setObjectName(QStringLiteral("ipAddressMessage"));
    _portMessage = messageLabel();
    _portMessage->setObjectName(QStringLiteral("ipPortMessage"));
    _target = new QLabel;
    _target->setObjectName(QStringLiteral("tcpTarget"));
    _target->setWordWrap(true);
    _target->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* form = new QVBoxLayout(_tcpForm);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(4);
    form->addWidget(fieldLabel(QStringLiteral("IP Address/URL"), _address));
    form->addWidget(_address);
    form->addWidget(_addressMessage);
    form->addSpacing(8);
    form->addWidget(fieldLabel(QStringLiteral("IP Port"), _port));
    form->addWidget(_port);
    form->addWidget(_portMessage);
    form->addSpacing(4);
    form->addWidget(_target);

    // Serial: the port with its scan button, and the baud rate.
    _serialRows = new QWidget;
    _ports = new QComboBox;
    _ports->setObjectName(QStringLiteral("serialPortBox"));
    _ports->setPlaceholderText(QStringLiteral("Select a serial port"));
    _ports->setAccessibleName(QStringLiteral("Select a serial port"));
    // Long port names are cut off rather than widening the dialog.
    _ports->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _ports->setMinimumContentsLength(14);
    _noPorts = new QLabel(QStringLiteral("no serial port"));
    _scan = new QPushButton(QStringLiteral("Scan Ports"));
    _scan->setAccessibleName(QStringLiteral("Scan Ports"));
    _scan->setAutoDefault(false);
    _bauds = new QComboBox;
    _bauds->setObjectName(QStringLiteral("baudrateBox"));
    _bauds->setAccessibleName(QStringLiteral("Baudrate:"));
    for (Baudrate b : allBaudrates) {
        // The enum's integer is kept as item data: refresh() finds the entry by it, and the
        // handler below casts it back.
        _bauds->addItem(QString::number(rateOf(b)), static_cast<int>(b));
    }
    auto* baudLabel = fieldLabel(QStringLiteral("Baudrate: "), _bauds);
    auto* serial = new QGridLayout(_serialRows);
    serial->setContentsMargins(0, 0, 0, 0);
    serial->setHorizontalSpacing(12);
    serial->setVerticalSpacing(12);
    auto* portRow = new QHBoxLayout;
    portRow->setSpacing(12);
    portRow->addWidget(_ports, 1);
    // Shares its place in the row with the port box; fillPortBox() shows one and hides the other.
    portRow->addWidget(_noPorts, 1);
    portRow->addWidget(_scan);
    serial->addLayout(portRow, 0, 0, 1, 2);
    serial->addWidget(baudLabel, 1, 0);
    serial->addWidget(_bauds, 1, 1, Qt::AlignLeft);
    serial->setColumnStretch(1, 1);

    QVBoxLayout* column = body();
    column->addWidget(typeLabel);
    auto* choices = new QVBoxLayout;
    choices->setSpacing(6);
    choices->setContentsMargins(8, 0, 0, 0);
    // As wide as their texts, so a click beside one does not pick it.
    choices->addWidget(_serialChoice, 0, Qt::AlignLeft);
    choices->addWidget(_tcpChoice, 0, Qt::AlignLeft);
    column->addLayout(choices);
    column->addWidget(_tcpForm);
    column->addWidget(_serialRows);
    column->addStretch(1);

    _save = addButton(QStringLiteral("Save"));

    // Switching the type toggles both buttons, one off and one on. Acting on "on" alone runs one
    // handler for each switch.
    connect(_serialChoice, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            chooseSerial();
        }
    });
    connect(_tcpChoice, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            chooseTcp();
        }
    });
    connect(_address, &QLineEdit::textEdited, this, &ConnectionPopup::onAddressEdited);
    connect(_port, &QLineEdit::textEdited, this, &ConnectionPopup::onPortEdited);
    connect(_ports, &QComboBox::activated, this, [this](int index) {
        const SerialPortList& list = _registry.read(serialPortListProvider)->state();
        // Entries follow the order of the port list, with the unlisted port after them. With two
        // listed ports, indexes 0 and 1 come from the list and 2 is the unlisted one.
        // fillPortBox() must keep this order.
        if (index >= 0 && index < static_cast<int>(list.size())) {
            _selectedPort = list[index];
        } else if (index == static_cast<int>(list.size()) && _unlistedPort) {
            _selectedPort = _unlistedPort;
        } else {
            return;
        }
        // The lambda has returned by now unless a port was set, so the pointer is not null here.
        _settings->serialPort = _selectedPort->name();
    });
    connect(_scan, &QPushButton::clicked, this, &ConnectionPopup::scanPorts);
    connect(_bauds, &QComboBox::activated, this, [this](int index) {
        _selectedBaudrate =
            index >= 0 ? static_cast<Baudrate>(_bauds->itemData(index).toInt()) : Baudrate::b115200;
        _settings->baudrate = rateOf(*_selectedBaudrate);
    });
    connect(_save, &QPushButton::clicked, this, &ConnectionPopup::_onSave);

    // Opening: the fields from the copy, then the serial selection from the
    // list as last scanned (opening does not scan).
    _address->setText(_settings->ipAddr.value_or(QString()));
    _port->setText(_settings->ipPort ? QString::number(*_settings->ipPort) : QString());
    _initSelectedSerialPort();
    // setText() does not emit textEdited, so the edit handlers have not run and the target line
    // must be set here.
    showTarget();

    registry.watch(themeProvider, this, [this] { applyTheme(); });
    // A new port list redraws the box but does not choose another port; that is left to
    // _initSelectedSerialPort().
    registry.watch(serialPortListProvider, this, [this] { refresh(); });
    refresh();
}

ConnectionPopup::~ConnectionPopup() = default;

// Settles on a port in this order: the one already selected, the listed port named in the copy,
// that name as an unlisted path if it exists, then the last port of the list. Callers that want a
// new decision must reset `_selectedPort` first, or the old one stays.
void ConnectionPopup::_initSelectedSerialPort() {
    SerialPortListNotifier* ports = _registry.read(serialPortListProvider);
    if (!_selectedPort) {
        _unlistedPort.reset();
        if (_settings->serialPort) {
            _selectedPort = ports->getPortByName(*_settings->serialPort);
            // A port named by a path the scan does not list is kept while
            // the path is there; connecting says whether it opens.
            if (!_selectedPort && QFileInfo::exists(*_settings->serialPort)) {
                _unlistedPort =
                    std::make_shared<const SerialPortEntry>(*_settings->serialPort, nullptr);
                _selectedPort = _unlistedPort;
            }
        }
        if (!_selectedPort && !ports->state().empty()) {
            // Also reached when the named port is gone: with COM1 and COM3 listed and COM7 in the
            // copy, COM3 is selected.
            _selectedPort = ports->state().back();
        }
    }
    // Written back so that Save stores the port the box shows, or none when there is no port at
    // all.
    _settings->serialPort =
        _selectedPort ? std::optional<QString>(_selectedPort->name()) : std::nullopt;
    if (!_selectedBaudrate) {
        // A stored rate without a matching enum value becomes Baudrate::b115200, and the line
        // below puts that into the copy too. Later calls keep the rate already selected.
        _selectedBaudrate = baudrateFromRate(_settings->baudrate).value_or(Baudrate::b115200);
    }
    _settings->baudrate = rateOf(*_selectedBaudrate);
    refresh();
}

void ConnectionPopup::chooseSerial() {
    // Clears the selection but not the name in the copy, so the same port is picked again if the
    // scan still finds it.
    _selectedPort.reset();
    _registry.read(serialPortListProvider)->scan();
    // Must precede _initSelectedSerialPort(), whose closing refresh() reads the type to decide
    // which form to show.
    _settings->connType = ConnectionType::serial;
    _initSelectedSerialPort();
}

void ConnectionPopup::chooseTcp() {
    // The serial port and rate stay in the copy, so they are still there when the user switches
    // back.
    _settings->connType = ConnectionType::tcp;
    refresh();
}

// Takes the same steps as chooseSerial() but leaves the connection type alone.
void ConnectionPopup::scanPorts() {
    _selectedPort.reset();
    _registry.read(serialPortListProvider)->scan();
    _initSelectedSerialPort();
}

void ConnectionPopup::onAddressEdited(const QString& text) {
    if (!text.isEmpty()) {
        _settings->ipAddr = text;
    } else {
        // An empty field falls back to the address in force; saving is still
        // refused, since the field itself is empty.
        const std::shared_ptr<ConnectionSettings>& applied =
            _registry.read(connectionProvider)->connectionSettings();
        _settings->ipAddr = applied ? applied->ipAddr : std::nullopt;
    }
    // The message belongs to the text before this edit. The new text is not judged with a message
    // until the next Save.
    _addressMessage->hide();
    showTarget();
}

void ConnectionPopup::onPortEdited(const QString& text) {
    // Empty has to be told apart from a number, because toInt() would turn it into port 0.
    _settings->ipPort = text.isEmpty() ? std::nullopt : std::optional<int>(text.toInt());
    _portMessage->hide();
    showTarget();
}

// Reads the fields rather than the copy: with an empty address field the copy holds the address in
// force, and the line would name a target the user does not see in the form.
void ConnectionPopup::showTarget() {
    const std::optional<int> port =
        _port->text().isEmpty() ? std::nullopt : std::optional<int>(_port->text().toInt());
    // Both checks must pass as well as the parse, so no target is shown for input that Save would
    // refuse.
    const bool valid = !tcp_form::addressError(_address->text()) &&
                       !tcp_form::portError(_port->text(), _address->text());
    const TcpTargetParse parse = parseTcpTarget(_address->text(), port);
    const QString text = valid && parse.target
                             ? QStringLiteral("Connects to %1")
                                   .arg(hostPortText(parse.target->host, parse.target->port))
                             : QString();
    _target->setText(text);
    _target->setAccessibleName(text);
    // Hidden when empty, so that it leaves no blank line in the form.
    _target->setVisible(!text.isEmpty());
}

// Checks both fields before returning, so two mistakes show two messages at once. A field that
// passes has its earlier message cleared and hidden.
bool ConnectionPopup::validateForm() {
    const std::optional<QString> address = tcp_form::addressError(_address->text());
    const std::optional<QString> port = tcp_form::portError(_port->text(), _address->text());
    _addressMessage->setText(address.value_or(QString()));
    _addressMessage->setVisible(address.has_value());
    _portMessage->setText(port.value_or(QString()));
    _portMessage->setVisible(port.has_value());
    if (address || port) {
        keepInView({_addressMessage, _portMessage});
    }
    return !address && !port;
}

void ConnectionPopup::_onSave() {
    if (!_settings) {
        return;
    }
    // The address and port are checked for TCP only; a serial connection is saved whatever those
    // hidden fields contain. On failure the dialog stays open with its messages.
    if (_settings->connType == ConnectionType::tcp && !validateForm()) {
        _registry.read(snackBarProvider)
            ->showError(QStringLiteral("Can not save because IP address or URL is invalid"));
        return;
    }
    // Not waited for: the connector applies and stores the copy by itself.
    startDetached(_registry, _registry.read(connectionProvider)->setConnectionSettings(_settings),
                  "Applying the connection settings");
    // Closes before the outcome is known, so a later failure does not bring the form back.
    closeDialog();
}

void ConnectionPopup::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the numeric keypad carries the keypad modifier; without masking it, that key would
    // not count as plain Enter. Shift+Enter and the like go to the base class.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier) {
        event->accept();
        _onSave();
        return;
    }
    SettingsCard::keyPressEvent(event);
}

// Rebuilds the box from the list and selects by name. Comparing pointers could miss the port, as a
// scan may hold it in another entry object. With duplicate names the first match wins.
void ConnectionPopup::fillPortBox() {
    const SerialPortList& list = _registry.read(serialPortListProvider)->state();
    const QSignalBlocker block(_ports);
    _ports->clear();
    int selected = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QString& name = list[i]->name();
        _ports->addItem(name);
        _ports->setItemData(static_cast<int>(i), name, Qt::ToolTipRole);
        if (selected < 0 && _selectedPort && name == _selectedPort->name()) {
            selected = static_cast<int>(i);
        }
    }
    // The unlisted port is left out once a listed port is selected, which includes the case where
    // a scan now lists that same name.
    const bool unlisted = _unlistedPort && selected < 0;
    if (unlisted) {
        _ports->addItem(_unlistedPort->name());
        _ports->setItemData(_ports->count() - 1, _unlistedPort->name(), Qt::ToolTipRole);
        if (_selectedPort == _unlistedPort) {
            selected = _ports->count() - 1;
        }
    }
    // With no match the index is -1 and the box shows its placeholder.
    _ports->setCurrentIndex(selected);
    _ports->setVisible(!list.empty() || unlisted);
    _noPorts->setVisible(list.empty() && !unlisted);
}

void ConnectionPopup::refresh() {
    const bool serial = _settings->connType == ConnectionType::serial;
    {
        // Without the blockers, setting the serial button would call chooseSerial() and scan again
        // from inside a redraw.
        const QSignalBlocker a(_serialChoice);
        const QSignalBlocker b(_tcpChoice);
        _serialChoice->setChecked(serial);
        // An exclusive group ignores unchecking its checked button, so for TCP the call above may
        // do nothing and this one makes the switch.
        _tcpChoice->setChecked(!serial);
    }
    _tcpForm->setVisible(!serial);
    _serialRows->setVisible(serial);
    fillPortBox();
    if (_selectedBaudrate) {
        const QSignalBlocker block(_bauds);
        _bauds->setCurrentIndex(_bauds->findData(static_cast<int>(*_selectedBaudrate)));
    }
}

void showConnectionPopup(Registry& registry, QWidget* context) {
    // Needs no saving step afterwards, since _onSave() has already handed the copy over if the
    // user chose to save.
    showScaffoldDialog(context, new ConnectionPopup(registry));
}

}  // namespace quillon
