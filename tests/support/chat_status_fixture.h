#pragma once

#include "core/registry.h"
#include "core/snack_bar_state_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "provider/view_settings_notifier.h"
#include "support/paint_counter.h"
#include "support/recording_host.h"
#include "support/test_env.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace quillon::test {

// A registry over a temporary documents folder with the messages recorded,
// and the holders the response views watch.
class ResponseViewFixture : public ::testing::Test {
protected:
    ResponseViewFixture() : registry(std::make_unique<Registry>(platform.platform())) {
        registry->read(snackBarProvider)->value()->host = &messages;
    }

    ResponseDataNotifier* data() { return registry->read(responseDataProvider); }
    ViewSettingsNotifier* view() { return registry->read(viewSettingProvider); }
    DeviceConnector* connector() { return registry->read(connectionProvider); }

    // Lines arrive through the receive path, one chunk for all of them.
    void receive(int count, const QString& prefix = QStringLiteral("line "), int first = 1) {
        QByteArray chunk;
        for (int i = first; i < first + count; ++i) {
            chunk += (prefix + QString::number(i)).toLatin1() + '\r';
        }
        data()->handleData(chunk);
    }
    void command(const QString& text) { data()->addCommand(text, LineEnding::cr); }

    TestPlatform platform;
    RecordingHost messages;
    std::unique_ptr<Registry> registry;
};

}  // namespace quillon::test
