/*
 * Joins the chosen settings, the link and its device into one connection state and reports it to
 * listeners. setConnectionSettings turns settings into a TCP or serial interface, connect() opens
 * a device on it, sendCommand writes through that device, and disconnect() ends it and builds a
 * new interface from the same settings. Received data goes from the device to the response
 * notifier, whose tally comes back here as the received count. The coroutines can outlive the
 * connector, so after a co_await they check a QPointer before they use a member again.
 */
#include "provider/device_connector.h"

#include "core/app_directory.h"
#include "core/detached_task.h"
#include "core/file_io.h"
#include "core/logging_notifier.h"
#include "core/settings_access.h"
#include "core/snack_bar_state_notifier.h"
#include "device/comm/serial_interface.h"
#include "device/comm/serial_port_error.h"
#include "device/comm/tcp_endpoint.h"
#include "device/comm/tcp_interface.h"
#include "model/line_ending.h"
#include "provider/comm_settings_notifier.h"
#include "provider/response_data_notifier.h"
#include "provider/serial_port_list_notifier.h"
#include "shared/helpers.h"

#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace quillon {

namespace {

constexpr char kSettingsFile[] = "connection_settings.json";
constexpr int kPermissionDenied = 13;

// One byte per UTF-16 code unit (its low 8 bits), then the line ending.
QByteArray commandBytes(QStringView text, LineEnding ending) {
    return latin1Bytes(text) + asInt(ending);
}

}  // namespace

// The response tally is a running total, and _counted holds the part of it already dealt with. On
// `cleared` it jumps to the present tally, so what came before is not added to the fresh count by
// the next linesAppended.
DeviceConnector::DeviceConnector(Registry& registry) : _registry(registry) {
    ResponseDataNotifier* response = registry.read(responseDataProvider);
    QObject::connect(response, &ResponseDataNotifier::linesAppended, this,
                     [this, response] { countReceived(response->receivedTally()); });
    QObject::connect(response, &ResponseDataNotifier::cleared, this, [this, response] {
        _counted = response->receivedTally();
        resetCounters();
    });
    startDetached(_registry, loadConnectionSettings(), "Loading the connection settings");
}

DeviceConnector::~DeviceConnector() = default;

void DeviceConnector::addRxCount(qint64 n) {
    _rxCount += n;
    notifyListeners();
    emit countersChanged();
}

void DeviceConnector::resetCounters() {
    _txCount = 0;
    _rxCount = 0;
    emit countersChanged();
}

// Example: _counted stands at 10 lines, 200 bytes and 20 separator bytes, and `now` is 12, 230 and
// 24. _rxCount grows by 30 + 4 = 34, listeners are called three times (two lines, then the
// separators) and countersChanged goes out once.
void DeviceConnector::countReceived(const ReceivedTally& now) {
    const qint64 lines = now.lines - _counted.lines;
    const qint64 bytes = now.bytes - _counted.bytes;
    const qint64 separators = now.separatorBytes - _counted.separatorBytes;
    // Moved on before the early return, so a tally that brought no line is not looked at again by
    // the next call.
    _counted = now;
    if (lines <= 0) {
        return;  // only sent commands: they count as sent bytes
    }
    _rxCount += bytes + separators;
    // Watchers hear of each line and then of its separators, as when the
    // lines were counted one by one; the counters' own notice comes once.
    // Unwatched, the loop is skipped: a chunk can finish thousands of lines.
    static const QMetaMethod changedSignal = QMetaMethod::fromSignal(&Notifier::changed);
    if (isSignalConnected(changedSignal)) {
        for (qint64 i = 0; i < lines; ++i) {
            notifyListeners();
        }
        if (separators > 0) {
            notifyListeners();
        }
    }
    emit countersChanged();
}

void DeviceConnector::notifyState() {
    emit stateChanged();
    notifyListeners();
}

void DeviceConnector::showError(const QString& text) {
    _registry.read(snackBarProvider)->showError(text);
}

QString DeviceConnector::settingsFilePath() const {
    return getApplicationDirectory(_registry) + QLatin1String(kSettingsFile);
}

// QCoro tasks start running when called, so the constructor's call begins reading at once. If the
// file yields no JSON, or useForThisRun has set a link, it ends without a log entry. A caught
// exception and an unusable address both end in the log entry at the bottom.
QCoro::Task<> DeviceConnector::loadConnectionSettings() {
    QPointer<DeviceConnector> self(this);
    QString failure;
    try {
        const std::optional<nlohmann::json> json = readJsonFile(settingsFilePath());
        if (!json || _runOnlyLink) {
            co_return;
        }
        auto settings = std::make_shared<ConnectionSettings>(ConnectionSettings::fromJson(*json));
        QCoro::Task<bool> applying = setConnectionSettings(std::move(settings));
        if (!co_await std::move(applying)) {
            failure = QStringLiteral("the TCP address cannot be used");
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (self && !failure.isEmpty()) {
        appLogger(_registry)->info("Cannot load the connection settings: {}",
                                   failure.toStdString());
    }
}

// Only builds the interface; opening it is left to connect(). There is no co_await inside, so the
// work is finished when the call returns. Settings that lack the address or port name for their
// type leave the interface as it is, yet still give true and are written if saving is asked for.
QCoro::Task<bool> DeviceConnector::setConnectionSettings(
    std::shared_ptr<ConnectionSettings> settings, bool saveSettings) {
    if (!settings) {
        co_return false;
    }
    if (settings->connType == ConnectionType::tcp && settings->ipAddr) {
        _connectionSettings = settings;
        // An address typed as a URL keeps its text in the settings; the link
        // goes to its host, and to its port when the port field is empty.
        const TcpTargetParse parse = parseTcpTarget(*settings->ipAddr, settings->ipPort);
        // An address that cannot be parsed returns before the interface is replaced, listeners are
        // told or the file is written.
        if (!parse.target) {
            appLogger(_registry)->error("Cannot use the TCP address '{}': {}",
                                        settings->ipAddr->toStdString(), parse.error.toStdString());
            co_return false;
        }
        _commInterface =
            std::make_shared<TcpInterface>(TcpSettings(parse.target->host, parse.target->port));
        notifyState();
    }
    if (settings->connType == ConnectionType::serial && settings->serialPort) {
        _connectionSettings = settings;
        _registry.read(serialPortListProvider)->scan();
        // Any path may name the port, listed or not (a link under
        // /dev/serial/by-id, say); whether it opens is found out on connecting,
        // which then says what failed.
        _commInterface = std::make_shared<SerialInterface>(
            SerialSettings(*settings->serialPort, settings->baudrate, 8, -1, 1));
        notifyState();
    }
    if (saveSettings && !settingsReadOnly()) {
        // A failed write is only logged: the settings are already applied for this run, so the
        // result stays true.
        try {
            writeJsonFile(settingsFilePath(), settings->toMap());
        } catch (const std::exception& error) {
            appLogger(_registry)->error("Cannot write the connection settings: {}", error.what());
        }
    }
    co_return true;
}

// The flag is set first, so stored settings read after that do not replace this link. Passing
// false leaves the stored settings on disk as they are.
QCoro::Task<bool> DeviceConnector::useForThisRun(ConnectionSettings settings) {
    _runOnlyLink = true;
    co_return co_await setConnectionSettings(
        std::make_shared<ConnectionSettings>(std::move(settings)),
        /*saveSettings=*/false);
}

QCoro::Task<> DeviceConnector::connect() {
    if (_connectionState == DeviceConnectionState::connected ||
        _connectionState == DeviceConnectionState::connecting) {
        co_return;
    }
    if (dynamic_cast<SerialInterface*>(_commInterface.get())) {
        _registry.read(serialPortListProvider)->scan();
    }
    if (!_commInterface) {
        appLogger(_registry)->error("Cannot connect: no device is configured");
        showError(QStringLiteral("Cannot connect to device. No device is configured"));
        co_return;
    }

    // Set before the co_await, so a second connect() in the meantime returns at the top and
    // sendCommand waits. Clearing _connectFailure makes the reason shown below belong to this
    // attempt.
    _connectionState = DeviceConnectionState::connecting;
    _connectFailure.clear();
    // Read now because _onConnectionError may drop _commInterface during the attempt; linkText()
    // would then be empty in the failure message.
    const QString link = linkText();
    const bool serialLink = dynamic_cast<SerialInterface*>(_commInterface.get()) != nullptr;
    // Each attempt gets its own number. The event callback carries it, so onDeviceEvent can tell
    // this device's loss from a later one's, and a reconnect that is waiting can see that another
    // attempt was made.
    const quint64 serial = ++_deviceSerial;
    _device = std::make_shared<GenericDevice>(_commInterface, appLogger(_registry));
    notifyState();

    QPointer<DeviceConnector> self(this);
    QPointer<ResponseDataNotifier> response(_registry.read(responseDataProvider));
    // This local owner keeps the device alive until the attempt ends, even if _device is reset or
    // replaced in the meantime.
    const std::shared_ptr<GenericDevice> device = _device;
    // The callbacks are bound outside the co_await expression: GCC 12 may
    // destroy temporaries made inside one twice.
    QCoro::Task<bool> attempt = device->connect(
        [self](const std::exception& error, const QString& where) {
            if (self) {
                self->_onConnectionError(error, where);
            }
        },
        [self, serial](OrvantaEvent event) {
            if (self) {
                self->onDeviceEvent(serial, event);
            }
        },
        [response](QByteArrayView chunk) {
            if (response) {
                response->handleData(chunk);
            }
        });
    const bool connected = co_await std::move(attempt);
    if (!self) {
        co_return;
    }
    if (connected) {
        _connectedSince = QDateTime::currentDateTime();
        _txCount = 0;
        _rxCount = 0;
        _connectionState = DeviceConnectionState::connected;
        notifyState();
    } else {
        // _connectFailure is still empty when the attempt failed without calling the error
        // callback.
        const QString reason =
            _connectFailure.isEmpty() ? QStringLiteral("the link did not open") : _connectFailure;
        appLogger(_registry)->error("Could not connect to the device at {}: {}", link.toStdString(),
                                    reason.toStdString());
        _connectionState = DeviceConnectionState::disconnected;
        notifyState();
        // The message says which link failed and why (a wrong or vanished
        // port, a refused or unreachable address), so the cause is found at once.
        showError(serialLink ? QStringLiteral("Could not connect to %1: %2").arg(link, reason)
                             : QStringLiteral("Could not connect... %1: %2").arg(link, reason));
    }
}

// Acts only from connected or connecting, so a repeated call does nothing. The state passes
// through disconnecting to disconnected. If the device throws while closing, the state goes back
// to connected and _device is kept, so disconnecting can be tried again.
QCoro::Task<> DeviceConnector::disconnect() {
    if (_connectionState == DeviceConnectionState::disconnecting ||
        _connectionState == DeviceConnectionState::disconnected) {
        co_return;
    }
    QPointer<DeviceConnector> self(this);
    _connectionState = DeviceConnectionState::disconnecting;
    notifyState();

    // A link that is closed already has nothing to shut down; then only the interface is rebuilt
    // from the settings.
    const bool linkOpen = _commInterface && _commInterface->isConnected();
    if (linkOpen) {
        QString failure;
        try {
            if (const std::shared_ptr<GenericDevice> device = _device) {
                co_await device->disconnect();
            }
            if (!self) {
                co_return;
            }
            _device.reset();
            _connectedSince.reset();
            // Gives the next connect() a new interface. The settings have not changed, so false
            // keeps the file from being written again.
            if (_connectionSettings) {
                QCoro::Task<bool> reapplying = setConnectionSettings(_connectionSettings, false);
                co_await std::move(reapplying);
            }
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!self) {
            co_return;
        }
        if (!failure.isEmpty()) {
            showError(QStringLiteral("Could not disconnect..."));
            appLogger(_registry)->error("Could not disconnect: {}", failure.toStdString());
            _connectionState = DeviceConnectionState::connected;
            notifyState();
            co_return;
        }
    } else if (_connectionSettings) {
        QCoro::Task<bool> reapplying = setConnectionSettings(_connectionSettings, false);
        co_await std::move(reapplying);
        if (!self) {
            co_return;
        }
    }
    _connectionState = DeviceConnectionState::disconnected;
    notifyState();
}

// Takes the lines by value: a coroutine's parameters live in its frame, while a reference could
// dangle after the first co_await.
QCoro::Task<> DeviceConnector::sendCommand(QStringList lines) {
    QPointer<DeviceConnector> self(this);
    CommSettingsNotifier* comm = _registry.read(commSettingProvider);
    QPointer<ResponseDataNotifier> response(_registry.read(responseDataProvider));

    if (_connectionState != DeviceConnectionState::connected) {
        if (!_commInterface) {
            appLogger(_registry)->error("Cannot send a command: no device is configured");
            showError(QStringLiteral("Cannot send command - no device configured..."));
            co_return;
        }
        // An attempt or a disconnect under way settles first: connecting into
        // it would drop the lines or race the link being torn down. Looked at
        // on a short timer of our own, which outlives the connector.
        while (_connectionState == DeviceConnectionState::connecting ||
               _connectionState == DeviceConnectionState::disconnecting) {
            QTimer settle;
            settle.setSingleShot(true);
            settle.start(10);
            co_await settle;
            if (!self) {
                co_return;
            }
        }
        if (_connectionState != DeviceConnectionState::connected) {
            co_await connect();
        }
        // connect() has shown its own message when it failed, so the lines are dropped here
        // without another one.
        if (!self || _connectionState != DeviceConnectionState::connected) {
            co_return;
        }
    }

    for (const QString& line : std::as_const(lines)) {
        QString text = line;
        // A typed "A\#1" is sent and echoed as "A#1".
        text.replace(QStringLiteral("\\#"), QStringLiteral("#"));
        const LineEnding ending = comm->settings().txLineEnding;
        const QByteArray bytes = commandBytes(text, ending);
        if (_device && _device->sendRawCmd(bytes)) {
            // Counts the ending too: three characters with a two-byte ending add 5. The echo below
            // gets the text and the ending separately.
            _txCount += bytes.size();
            emit countersChanged();
            notifyListeners();
            if (response) {
                response->addCommand(text, ending);
            }
        } else {
            showError(QStringLiteral("Cannot send command - device disconnected..."));
            co_await disconnect();
            if (!self) {
                co_return;
            }
        }
    }
}

// A lost link is acted on once, however often its device reports it.
void DeviceConnector::onDeviceEvent(quint64 deviceSerial, OrvantaEvent event) {
    if (event == OrvantaEvent::disconnectEvent) {
        // Example: device 3 reports its loss twice. The first report stores 3 and is handled, the
        // second returns here. After a reconnect the device is number 4, so its loss is handled
        // again. Other events are not filtered.
        if (deviceSerial == _lostLinkSerial) {
            return;
        }
        _lostLinkSerial = deviceSerial;
    }
    startDetached(_registry, _onOrvantaEvent(event), "Handling a device event");
}

QCoro::Task<> DeviceConnector::_onOrvantaEvent(OrvantaEvent event) {
    QPointer<DeviceConnector> self(this);
    switch (event) {
        case OrvantaEvent::connectEvent:
            break;
        case OrvantaEvent::disconnectEvent:
            if (!_registry.read(commSettingProvider)->settings().autoReconnect) {
                showError(QStringLiteral("Device disconnected..."));
                co_await disconnect();
            } else {
                appLogger(_registry)->error("Connection to the device lost, reconnecting");
                // Has to come before the reconnect: while the state is still connected, connect()
                // returns at once.
                co_await disconnect();
                if (!self) {
                    co_return;
                }
                showError(QStringLiteral("Connection lost - Trying to reconnect..."));
                const int delayMs =
                    _registry.read(commSettingProvider)->settings().reconnectTimeout;
                // A timer of our own: if the connector goes, the wait never resumes.
                const quint64 attemptsBefore = _deviceSerial;
                QTimer delay;
                delay.setSingleShot(true);
                // A negative setting is raised to 0, which fires at the next turn of the event
                // loop.
                delay.start(std::max(0, delayMs));
                co_await delay;
                if (!self) {
                    co_return;
                }
                // A link the user made meanwhile (and maybe ended again on
                // purpose) replaces this attempt.
                if (_deviceSerial == attemptsBefore) {
                    // With _deviceSerial at 4 before the wait, a connect() by the user makes it 5
                    // and this line is not reached, even if that link has been closed since.
                    co_await connect();
                }
            }
            break;
        // Leads to a disconnect only, with no message from here and no reconnect, whatever
        // autoReconnect says.
        case OrvantaEvent::finishedEvent:
            co_await disconnect();
            break;
    }
}

// Names the link by the interface's actual type: the port name, or host and port. Without an
// interface both casts give null and the text is empty.
QString DeviceConnector::linkText() const {
    if (auto* serial = dynamic_cast<SerialInterface*>(_commInterface.get())) {
        return serial->portName();
    }
    if (auto* tcp = dynamic_cast<TcpInterface*>(_commInterface.get())) {
        return hostPortText(tcp->settings().host, tcp->settings().port);
    }
    return QString();
}

void DeviceConnector::_onConnectionError(const std::exception& error, const QString& where) {
    Q_UNUSED(where);
    const auto* serialError = dynamic_cast<const SerialPortError*>(&error);
    // The first error of an attempt is its cause; what follows is fallout.
    if (_connectFailure.isEmpty()) {
        // A serial error brings its own message; when that is empty, and for other errors, what()
        // is used.
        _connectFailure = serialError && !serialError->message().isEmpty()
                              ? serialError->message()
                              : QString::fromUtf8(error.what());
    }
    if (serialError && serialError->code() == kPermissionDenied) {
        // Linux grants serial ports to the dialout group; the log says what to fix.
        appLogger(_registry)->error(
            "Cannot open the serial port: permission denied ({}); the user must be a member of "
            "the dialout group",
            serialError->what());
        // From here on connect() stops at its test for a missing interface, until
        // setConnectionSettings builds a new one.
        _commInterface.reset();
        showError(QStringLiteral("Permission denied: User must be part of the dialout group"));
    }
}

const Entry<DeviceConnector> connectionProvider{"connectionProvider", EntryKind::notifying,
                                                [](Registry& r) { return new DeviceConnector(r); }};

}  // namespace quillon
