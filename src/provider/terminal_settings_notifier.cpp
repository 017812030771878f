/*
 * Keeps one settings record in step with a JSON file: construction reads it, and a changed
 * encoding goes to memory, then to the file, then to the listeners. A read that fails with a
 * std::exception is logged and leaves the default record. Reading and writing build the same path
 * from the application directory and the file name.
 */
#include "provider/terminal_settings_notifier.h"

#include "core/app_directory.h"
#include "core/file_io.h"
#include "core/logging_notifier.h"
#include "provider/settings_file_save.h"

#include <exception>

namespace quillon {

const Entry<TerminalSettingsNotifier> terminalSettingsProvider{
    "terminalSettingsProvider", EntryKind::notifying,
    [](Registry& r) { return new TerminalSettingsNotifier(r); }};

TerminalSettingsNotifier::TerminalSettingsNotifier(Registry& registry) : _registry(registry) {
    load();
}

void TerminalSettingsNotifier::load() {
    try {
        if (const auto json =
                readJsonFile(getApplicationDirectory(_registry) + QString::fromLatin1(kFileName))) {
            _settings = TerminalSettings::fromJson(*json);
        }
    } catch (const std::exception& e) {
        appLogger(_registry)->error("Could not read the terminal settings: {}", e.what());
    }
}

void TerminalSettingsNotifier::save() {
    const QString name = QString::fromLatin1(kFileName);
    // The lambda holds name by reference, so it must not outlive this call.
    saveSettingsFile(_registry, name, [this, &name] {
        writeJsonFile(getApplicationDirectory(_registry) + name, _settings.toMap());
    });
}

void TerminalSettingsNotifier::setEncoding(TerminalEncoding encoding) {
    if (encoding == _settings.encoding) {
        return;
    }
    // Assigned before save(), which writes whatever _settings holds at that moment.
    _settings.encoding = encoding;
    save();
    notifyListeners();
}

}  // namespace quillon
