#pragma once

#include "core/notifier.h"
#include "core/registry.h"
#include "device/comm/comm_interface.h"
#include "device/generic_device.h"
#include "device/orvanta_event.h"
#include "model/connection_settings.h"
#include "provider/device_connection_state.h"
#include "provider/received_tally.h"

#include <QDateTime>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace quillon {

// Holder of connectionProvider: owns the link to the device. Keeps the
// connection settings and the interface built from them, runs the connection
// state machine, sends command lines, counts bytes both ways and reconnects
// once after a lost link when asked to. It counts received bytes from the
// response holder's running tally when it announces new lines, so nothing pushes counts back into
// it. Failures the user must know about are shown as error messages. Every change notifies; screens
// that show only the link's state listen to stateChanged(), the byte counters to countersChanged(),
// so received data does not wake what does not show it. GUI thread; its
// flows are coroutines that interleave only at their waits.
class DeviceConnector : public Notifier {
    Q_OBJECT
public:
    explicit DeviceConnector(Registry& registry);
    ~DeviceConnector() override;

    DeviceConnectionState connectionState() const { return _connectionState; }
    const std::optional<QDateTime>& connectedSince() const { return _connectedSince; }
    // The record last applied, the caller's own object (not a copy).
    const std::shared_ptr<ConnectionSettings>& connectionSettings() const {
        return _connectionSettings;
    }
    const std::shared_ptr<CommInterface>& commInterface() const { return _commInterface; }
    const std::shared_ptr<GenericDevice>& device() const { return _device; }

    qint64 txCount() const { return _txCount; }
    qint64 rxCount() const { return _rxCount; }

    // Adds n received bytes and notifies.
    void addRxCount(qint64 n);
    // Sets both counters to 0 without notifying (the clear of the response
    // window); only countersChanged() is raised.
    void resetCounters();

    // Reads "connection_settings.json" and applies it, which writes it back at once.
    QCoro::Task<> loadConnectionSettings();
    // Keeps `settings` and builds the interface they describe (when they have
    // what it needs), then saves them. False when TCP settings give no port (neither the
    // port field nor an address written with one).
    QCoro::Task<bool> setConnectionSettings(std::shared_ptr<ConnectionSettings> settings,
                                            bool saveSettings = true);
    // Uses `settings` for this run instead of the saved ones, without writing
    // them; saving the connection dialog later writes as usual.
    QCoro::Task<bool> useForThisRun(ConnectionSettings settings);
    QCoro::Task<> connect();
    QCoro::Task<> disconnect();
    // Sends each line as one byte per UTF-16 code unit plus the transmit line
    // ending, connecting first when the link is down.
    QCoro::Task<> sendCommand(QStringList lines);

    QCoro::Task<> _onOrvantaEvent(OrvantaEvent event);
    void _onConnectionError(const std::exception& error, const QString& where);

signals:
    // The connection state, settings, interface or device changed.
    void stateChanged();
    // txCount or rxCount changed, resets included.
    void countersChanged();

private:
    // A change of what stateChanged() covers: raises it, then notifies.
    void notifyState();
    // Counts the received lines the response holder recorded since the last
    // count, from its running tally `now`; countersChanged() once.
    void countReceived(const ReceivedTally& now);
    void onDeviceEvent(quint64 deviceSerial, OrvantaEvent event);
    void showError(const QString& text);
    QString settingsFilePath() const;
    // The link as the user knows it: the port name, or "[::1]:4001".
    QString linkText() const;

    Registry& _registry;
    std::optional<QDateTime> _connectedSince;
    std::shared_ptr<ConnectionSettings> _connectionSettings;
    std::shared_ptr<CommInterface> _commInterface;
    std::shared_ptr<GenericDevice> _device;
    qint64 _txCount = 0;
    qint64 _rxCount = 0;
    DeviceConnectionState _connectionState = DeviceConnectionState::disconnected;
    quint64 _deviceSerial = 0;
    quint64 _lostLinkSerial = 0;
    // The response holder's tally when last counted.
    ReceivedTally _counted;
    // A link given for this run only: the saved settings must not replace it.
    bool _runOnlyLink = false;
    // Why the current or last connect attempt failed.
    QString _connectFailure;
};

extern const Entry<DeviceConnector> connectionProvider;

}  // namespace quillon
