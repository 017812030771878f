#pragma once

#include "core/notifier.h"
#include "core/registry.h"
#include "model/view_settings.h"

#include <QSizeF>
#include <QString>

namespace quillon {

// Holder of viewSettingProvider: owns the current ViewSettings. The file is
// read once at creation (without notifying); setters notify and never save;
// saveViewSettings writes the file when the view settings dialog closes.
// GUI thread.
class ViewSettingsNotifier : public Notifier {
    Q_OBJECT
public:
    explicit ViewSettingsNotifier(Registry& registry);

    const ViewSettings& settings() const { return _settings; }

    // Replaces the record with the file's content. A missing file keeps the
    // record; a damaged one is logged at error level and keeps it too.
    void loadViewSettings();
    // Throws std::runtime_error when the file cannot be written.
    void saveViewSettings();

    void tsFormat(TimestampFormat value);
    void rxAsHex(bool value);
    void txAsHex(bool value);
    void showCommands(bool value);
    void showLineEndings(bool value);
    void chatStyle(bool value);
    void fontSize(double value);
    void orientation(MainWindowOrientation value);
    void responseLimit(int value);

    // Control+1: horizontal and vertical swap; auto becomes the opposite of
    // what auto shows for `windowSize`. Notifies; does not save.
    void toggleOrientation(QSizeF windowSize);

private:
    QString filePath() const;

    Registry& _registry;
    ViewSettings _settings;
};

extern const Entry<ViewSettingsNotifier> viewSettingProvider;

}  // namespace quillon
