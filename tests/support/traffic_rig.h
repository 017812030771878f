#pragma once

#include "core/registry.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "provider/terminal_model.h"
#include "support/test_env.h"

#include <QObject>

namespace quillon::test {

// The receive path on a registry of its own: the settings, the connector's
// counters and the response holder, with their notifications counted.
struct TrafficRig {
    TrafficRig() {
        QObject::connect(response, &Notifier::changed, [this] { ++responseNotifications; });
        QObject::connect(connector, &Notifier::changed, [this] { ++connectorNotifications; });
    }

    TerminalModel& terminal() { return *registry.read(terminalProvider)->value(); }
    const RespCollection& lines() const { return response->fullCollection(); }

    TestPlatform platform;
    Registry registry{platform.platform()};
    CommSettingsNotifier* comm = registry.read(commSettingProvider);
    DeviceConnector* connector = registry.read(connectionProvider);
    ResponseDataNotifier* response = registry.read(responseDataProvider);
    int responseNotifications = 0;
    int connectorNotifications = 0;
};

}  // namespace quillon::test
