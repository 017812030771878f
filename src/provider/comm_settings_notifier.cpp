/*
 * Keeps the communication settings in memory, with a JSON file in the application directory as
 * their stored form. Construction loads them, and each setter changes one field and notifies the
 * listeners. Setters do not write the file, so a change lasts beyond this object only once
 * saveCommSettings() has run.
 */
#include "provider/comm_settings_notifier.h"

#include "core/app_directory.h"
#include "core/file_io.h"
#include "core/logging_notifier.h"

namespace quillon {

namespace {
constexpr char kFileName[] = "comm_settings.json";
}

CommSettingsNotifier::CommSettingsNotifier(Registry& registry) : _registry(registry) {
    loadCommSettings();
}

QString CommSettingsNotifier::filePath() const {
    return getApplicationDirectory(_registry) + QLatin1String(kFileName);
}

void CommSettingsNotifier::loadCommSettings() {
    try {
        // An empty result leaves the current settings in place, which during construction are the
        // defaults. A standard exception from reading or converting is logged and has the same
        // effect.
        if (const auto json = readJsonFile(filePath())) {
            // Built completely before it replaces anything; no notify, watchers pick it
            // up on their next rebuild.
            _settings = CommSettings::fromJson(*json);
        }
    } catch (const std::exception& e) {
        appLogger(_registry)->error("Cannot load {}: {}", kFileName, e.what());
    }
}

void CommSettingsNotifier::saveCommSettings() {
    // Nothing is caught here, so an exception from writing reaches the caller, unlike when
    // loading.
    writeJsonFile(filePath(), _settings.toMap());
}

void CommSettingsNotifier::txLineEnding(LineEnding value) {
    // Listeners are notified even if the value is the same as before, so those that care must
    // compare.
    _settings.txLineEnding = value;
    notifyListeners();
}

void CommSettingsNotifier::rxLineEnding(LineEnding value) {
    _settings.rxLineEnding = value;
    notifyListeners();
}

void CommSettingsNotifier::rxTimeout(int value) {
    _settings.rxTimeout = value;
    notifyListeners();
}

void CommSettingsNotifier::reconnectTimeout(int value) {
    _settings.reconnectTimeout = value;
    notifyListeners();
}

void CommSettingsNotifier::autoReconnect(bool value) {
    _settings.autoReconnect = value;
    notifyListeners();
}

void CommSettingsNotifier::terminalEmulation(bool value) {
    // CaptureNotifier reacts to this change: a running recording goes on in a new file of the
    // other kind.
    _settings.terminalEmulation = value;
    notifyListeners();
}

const Entry<CommSettingsNotifier> commSettingProvider{
    "commSettingProvider", EntryKind::notifying,
    [](Registry& r) { return new CommSettingsNotifier(r); }};

}  // namespace quillon
