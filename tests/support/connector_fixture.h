/*
 * Lets a test drive the connector as if it were synchronous. The wrappers start a coroutine on the
 * connector and run the event loop until it finishes, so signals and socket events are still
 * handled meanwhile. The connector, its settings and the received data come from one registry and
 * so work on the same state.
 */
#pragma once

#include "core/registry.h"
#include "core/snack_bar_state_notifier.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "support/recording_host.h"
#include "support/test_env.h"

#include <QStringList>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>

namespace quillon::test {

// A registry of its own over a temporary documents folder, with the messages
// recorded. The connector is created on first use, like in the program.
class ConnectorFixture : public ::testing::Test {
protected:
    ConnectorFixture() : registry(std::make_unique<Registry>(platform.platform())) {
        registry->read(snackBarProvider)->value()->host = &messages;
    }

    // Looks the connector up in the registry at each call, so a test that never asks for it
    // doesn't create it through this fixture.
    DeviceConnector* connector() { return registry->read(connectionProvider); }
    CommSettingsNotifier* commSettings() { return registry->read(commSettingProvider); }
    ResponseDataNotifier* responses() { return registry->read(responseDataProvider); }
    QString settingsPath() const {
        return platform.documents->appDir() + QStringLiteral("connection_settings.json");
    }

    // Applies settings without writing the file.
    void apply(const ConnectionSettings& settings) {
        QCoro::waitFor(connector()->setConnectionSettings(
            std::make_shared<ConnectionSettings>(settings), /*saveSettings=*/false));
    }
    void connectNow() { QCoro::waitFor(connector()->connect()); }
    void disconnectNow() { QCoro::waitFor(connector()->disconnect()); }
    void send(const QStringList& lines) { QCoro::waitFor(connector()->sendCommand(lines)); }

    // Counts the connector's passes through `state` from now on.
    int* countState(DeviceConnectionState state) {
        // Shared by the fixture and the slot, so the number outlives whichever lets go first.
        auto counter = std::make_shared<int>(0);
        _counters.push_back(counter);
        DeviceConnector* holder = connector();
        QObject::connect(holder, &Notifier::changed, holder,
                         [holder, state, counter, last = holder->connectionState()]() mutable {
                             // The signal also comes for other changes. If the states seen are A,
                             // B, B, A, B and B is counted, the result is 2, not 3.
                             if (holder->connectionState() != last) {
                                 last = holder->connectionState();
                                 if (last == state) {
                                     ++*counter;
                                 }
                             }
                         });
        // The pointer stays valid as long as the fixture, which keeps a share of it.
        return counter.get();
    }

    TestPlatform platform;
    RecordingHost messages;
    // Must follow the platform and the message recorder, which it uses and which must outlive it.
    std::unique_ptr<Registry> registry;

private:
    std::vector<std::shared_ptr<int>> _counters;
};

// Loopback only, so the peer must listen on this machine.
inline ConnectionSettings tcpSettings(quint16 port) {
    ConnectionSettings settings;
    settings.connType = ConnectionType::tcp;
    settings.ipAddr = QStringLiteral("127.0.0.1");
    settings.ipPort = port;
    return settings;
}

inline ConnectionSettings serialSettings(const QString& port, int baudrate = 115200) {
    ConnectionSettings settings;
    settings.connType = ConnectionType::serial;
    settings.serialPort = port;
    settings.baudrate = baudrate;
    return settings;
}

}  // namespace quillon::test
