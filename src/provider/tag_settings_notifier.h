#pragma once

#include "core/notifier.h"
#include "core/registry.h"
#include "model/tag_settings.h"

#include <QString>

namespace quillon {

// Holder of tagSettingsProvider: owns the tag panel's TagSettings. The file is
// read once at creation (a damaged file is logged and the defaults kept, the
// file left as it is until the next change); every setter that changes a
// value saves the file at once and notifies. Event loop thread.
class TagSettingsNotifier : public Notifier {
    Q_OBJECT
public:
    static constexpr char kFileName[] = "tag_settings.json";

    explicit TagSettingsNotifier(Registry& registry);

    const TagSettings& settings() const { return _settings; }

    void setPattern(const QString& pattern);
    void setPanelVisible(bool visible);
    // Ignored unless within (0, 1).
    void setPanelFraction(double fraction);

private:
    void load();
    void save();

    Registry& _registry;
    TagSettings _settings;
};

extern const Entry<TagSettingsNotifier> tagSettingsProvider;

}  // namespace quillon
