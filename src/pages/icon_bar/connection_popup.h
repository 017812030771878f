#pragma once

#include "model/connection_settings.h"
#include "pages/icon_bar/settings_card.h"

#include <memory>
#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quillon {

class Registry;
class SerialPortEntry;

// The connection settings dialog's content: a serial port and baud rate, or
// a TCP address and port. It edits a copy of the connector's settings and
// hands the copy over on "Save" (or Enter), which closes the dialog; closing
// it any other way drops the copy. GUI thread only.
class ConnectionPopup : public SettingsCard {
    Q_OBJECT
public:
    explicit ConnectionPopup(Registry& registry, QWidget* parent = nullptr);
    ~ConnectionPopup() override;

    // The copy being edited.
    const ConnectionSettings& settings() const { return *_settings; }

    QRadioButton* serialChoice() const { return _serialChoice; }
    QRadioButton* tcpChoice() const { return _tcpChoice; }
    QLineEdit* addressField() const { return _address; }
    QLineEdit* portField() const { return _port; }
    QLabel* addressMessage() const { return _addressMessage; }
    QLabel* portMessage() const { return _portMessage; }
    // "Connects to [::1]:4001" under the form: the link the fields make.
    QLabel* targetLabel() const { return _target; }
    QComboBox* portBox() const { return _ports; }
    QLabel* noPortLabel() const { return _noPorts; }
    QPushButton* scanButton() const { return _scan; }
    QComboBox* baudrateBox() const { return _bauds; }
    QPushButton* saveButton() const { return _save; }

    void _onSave();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _initSelectedSerialPort();
    void chooseSerial();
    void chooseTcp();
    void scanPorts();
    void onAddressEdited(const QString& text);
    void onPortEdited(const QString& text);
    // True when the TCP form is valid; shows the messages under the fields.
    bool validateForm();
    void refresh();
    void fillPortBox();
    void showTarget();

    Registry& _registry;
    std::shared_ptr<ConnectionSettings> _settings;
    std::shared_ptr<const SerialPortEntry> _selectedPort;
    // A stored port the scan does not list but which is there on disk (a
    // link such as /dev/serial/by-id/...): offered after the listed ones.
    std::shared_ptr<const SerialPortEntry> _unlistedPort;
    std::optional<Baudrate> _selectedBaudrate;

    QButtonGroup* _type;
    QRadioButton* _serialChoice;
    QRadioButton* _tcpChoice;
    QWidget* _tcpForm;
    QLineEdit* _address;
    QLineEdit* _port;
    QLabel* _addressMessage;
    QLabel* _portMessage;
    QLabel* _target;
    QWidget* _serialRows;
    QComboBox* _ports;
    QLabel* _noPorts;
    QPushButton* _scan;
    QComboBox* _bauds;
    QPushButton* _save;
};

// Shows the dialog over the frame that holds `context` and returns when it
// has closed. Saving is the dialog's own business (the connector stores the
// settings), so nothing is written here.
void showConnectionPopup(Registry& registry, QWidget* context);

}  // namespace quillon
