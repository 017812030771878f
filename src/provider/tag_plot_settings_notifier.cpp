/*
 * Loads the tag plot settings from a JSON file in the application directory when the registry
 * creates the object, and writes them back whenever the split field really changes.
 */
#include "provider/tag_plot_settings_notifier.h"

#include "core/app_directory.h"
#include "core/file_io.h"
#include "core/logging_notifier.h"
#include "provider/settings_file_save.h"

#include <exception>

namespace quillon {

const Entry<TagPlotSettingsNotifier> tagPlotSettingsProvider{
    "tagPlotSettingsProvider", EntryKind::notifying,
    [](Registry& r) { return new TagPlotSettingsNotifier(r); }};

TagPlotSettingsNotifier::TagPlotSettingsNotifier(Registry& registry) : _registry(registry) {
    load();
}

void TagPlotSettingsNotifier::load() {
    try {
        if (const auto json =
                readJsonFile(getApplicationDirectory(_registry) + QString::fromLatin1(kFileName))) {
            _settings = TagPlotSettings::fromJson(*json);
        }
    } catch (const std::exception& e) {
        appLogger(_registry)->error("Could not read the tag plot settings: {}", e.what());
    }
}

void TagPlotSettingsNotifier::save() {
    const QString name = QString::fromLatin1(kFileName);
    // The callback borrows `name`, a local of save(), so it has to run before save() returns.
    saveSettingsFile(_registry, name, [this, &name] {
        writeJsonFile(getApplicationDirectory(_registry) + name, _settings.toMap());
    });
}

void TagPlotSettingsNotifier::setSplitField(const QString& field) {
    if (field == _settings.splitField) {
        return;
    }
    // The new value goes in before save(), which writes out _settings as it stands; listeners hear
    // of it last.
    _settings.splitField = field;
    save();
    notifyListeners();
}

}  // namespace quillon
