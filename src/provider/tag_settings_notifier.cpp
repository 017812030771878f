/*
 * Loads the tag panel's settings from a JSON file when the object is created, and lets each setter
 * compare, store, save and notify, in that order. An unchanged value ends the setter early, so it
 * costs no file write and wakes no listener.
 */
#include "provider/tag_settings_notifier.h"

#include "core/app_directory.h"
#include "core/file_io.h"
#include "core/logging_notifier.h"
#include "provider/settings_file_save.h"

#include <cmath>
#include <exception>

namespace quillon {

const Entry<TagSettingsNotifier> tagSettingsProvider{
    "tagSettingsProvider", EntryKind::notifying,
    [](Registry& r) { return new TagSettingsNotifier(r); }};

TagSettingsNotifier::TagSettingsNotifier(Registry& registry) : _registry(registry) {
    load();
}

void TagSettingsNotifier::load() {
    try {
        if (const auto json =
                readJsonFile(getApplicationDirectory(_registry) + QString::fromLatin1(kFileName))) {
            _settings = TagSettings::fromJson(*json);
        }
    } catch (const std::exception& e) {
        appLogger(_registry)->error("Could not read the tag settings: {}", e.what());
    }
}

void TagSettingsNotifier::save() {
    const QString name = QString::fromLatin1(kFileName);
    // The callback serialises _settings, so setters must assign before they call save().
    saveSettingsFile(_registry, name, [this, &name] {
        writeJsonFile(getApplicationDirectory(_registry) + name, _settings.toMap());
    });
}

void TagSettingsNotifier::setPattern(const QString& pattern) {
    if (pattern == _settings.pattern) {
        return;
    }
    _settings.pattern = pattern;
    save();
    notifyListeners();
}

void TagSettingsNotifier::setPanelVisible(bool visible) {
    if (visible == _settings.panelVisible) {
        return;
    }
    _settings.panelVisible = visible;
    save();
    notifyListeners();
}

void TagSettingsNotifier::setPanelFraction(double fraction) {
    // The finite test is what stops NaN: each of the comparisons after it is false for NaN, which
    // would otherwise be stored. 0.0 and 1.0 are refused, 0.25 is taken.
    if (!std::isfinite(fraction) || fraction <= 0.0 || fraction >= 1.0 ||
        fraction == _settings.panelFraction) {
        return;
    }
    _settings.panelFraction = fraction;
    save();
    notifyListeners();
}

}  // namespace quillon
