#pragma once

#include "core/notifier.h"
#include "core/registry.h"
#include "model/comm_settings.h"

namespace quillon {

// Holder of commSettingProvider: owns the current CommSettings. Setters notify
// and never save; the file is written by saveCommSettings when the settings
// dialog closes. GUI thread.
class CommSettingsNotifier : public Notifier {
    Q_OBJECT
public:
    explicit CommSettingsNotifier(Registry& registry);

    const CommSettings& settings() const { return _settings; }

    void loadCommSettings();
    // Throws std::runtime_error when the file cannot be written.
    void saveCommSettings();

    void txLineEnding(LineEnding value);
    void rxLineEnding(LineEnding value);
    void rxTimeout(int value);
    void reconnectTimeout(int value);
    void autoReconnect(bool value);
    void terminalEmulation(bool value);

private:
    QString filePath() const;

    Registry& _registry;
    CommSettings _settings;
};

extern const Entry<CommSettingsNotifier> commSettingProvider;

}  // namespace quillon
