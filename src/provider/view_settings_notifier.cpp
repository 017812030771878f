/*
 * Holds the view settings in memory and moves them from and to a JSON file through one load and
 * one save call. The constructor loads once; after that a setter changes one field and notifies,
 * so the change is lost at exit unless saveViewSettings runs. Both directions take their path from
 * filePath(), so they use the same file. Load errors are logged here, while save errors pass to
 * the caller.
 */
#include "provider/view_settings_notifier.h"

#include "core/app_directory.h"
#include "core/file_io.h"
#include "core/logging_notifier.h"

#include <exception>

namespace quillon {

namespace {
constexpr char kFileName[] = "view_settings.json";
}  // namespace

const Entry<ViewSettingsNotifier> viewSettingProvider{
    "viewSettingProvider", EntryKind::notifying,
    [](Registry& r) { return new ViewSettingsNotifier(r); }};

ViewSettingsNotifier::ViewSettingsNotifier(Registry& registry) : _registry(registry) {
    loadViewSettings();
}

QString ViewSettingsNotifier::filePath() const {
    return getApplicationDirectory(_registry) + QString::fromLatin1(kFileName);
}

void ViewSettingsNotifier::loadViewSettings() {
    try {
        if (const auto json = readJsonFile(filePath())) {
            // Replaced only once the whole file has been read; listeners see the
            // values at their next rebuild.
            _settings = ViewSettings::fromJson(*json);
        }
    } catch (const std::exception& e) {
        appLogger(_registry)->error("Could not read the view settings: {}", e.what());
    }
}

void ViewSettingsNotifier::saveViewSettings() {
    writeJsonFile(filePath(), _settings.toMap());
}

// This and the setters below do not compare with the old value, so setting the current value
// notifies too.
void ViewSettingsNotifier::tsFormat(TimestampFormat value) {
    _settings.tsFormat = value;
    notifyListeners();
}

void ViewSettingsNotifier::rxAsHex(bool value) {
    _settings.rxAsHex = value;
    notifyListeners();
}

void ViewSettingsNotifier::txAsHex(bool value) {
    _settings.txAsHex = value;
    notifyListeners();
}

void ViewSettingsNotifier::showCommands(bool value) {
    _settings.showCommands = value;
    notifyListeners();
}

void ViewSettingsNotifier::showLineEndings(bool value) {
    _settings.showLineEndings = value;
    notifyListeners();
}

void ViewSettingsNotifier::chatStyle(bool value) {
    _settings.chatStyle = value;
    notifyListeners();
}

void ViewSettingsNotifier::fontSize(double value) {
    _settings.fontSize = value;
    notifyListeners();
}

void ViewSettingsNotifier::orientation(MainWindowOrientation value) {
    _settings.orientation = value;
    notifyListeners();
}

void ViewSettingsNotifier::responseLimit(int value) {
    _settings.responseLimit = value;
    notifyListeners();
}

void ViewSettingsNotifier::toggleOrientation(QSizeF windowSize) {
    // Auto has no opposite of its own, so it is first resolved against the window size: if it
    // shows as horizontal, vertical is stored. What is stored is one of the two fixed
    // orientations, so a toggle leaves auto behind.
    const MainWindowOrientation shown = effectiveOrientation(_settings.orientation, windowSize);
    _settings.orientation = shown == MainWindowOrientation::horizontal
                                ? MainWindowOrientation::vertical
                                : MainWindowOrientation::horizontal;
    notifyListeners();
}

}  // namespace quillon
