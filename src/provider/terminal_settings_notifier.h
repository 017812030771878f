#pragma once

#include "core/notifier.h"
#include "core/registry.h"
#include "model/terminal_settings.h"

namespace quillon {

// Holder of terminalSettingsProvider: owns the terminal view's
// TerminalSettings. The file is read once at creation (a damaged file is
// logged and the defaults kept, the file left as it is until the next
// change); a setter that changes a value saves the file at once and
// notifies. Event loop thread.
class TerminalSettingsNotifier : public Notifier {
    Q_OBJECT
public:
    static constexpr char kFileName[] = "terminal_settings.json";

    explicit TerminalSettingsNotifier(Registry& registry);

    const TerminalSettings& settings() const { return _settings; }

    void setEncoding(TerminalEncoding encoding);

private:
    void load();
    void save();

    Registry& _registry;
    TerminalSettings _settings;
};

extern const Entry<TerminalSettingsNotifier> terminalSettingsProvider;

}  // namespace quillon
