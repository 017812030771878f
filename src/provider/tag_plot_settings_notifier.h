#pragma once

#include "core/notifier.h"
#include "core/registry.h"
#include "model/tag_plot_settings.h"

#include <QString>

namespace quillon {

// Holder of tagPlotSettingsProvider: owns the tag plot's TagPlotSettings. The
// file is read once at creation (a damaged file is logged and the defaults
// kept, the file left as it is until the next change); a change is saved at
// once, atomically, and notified. Event loop thread.
class TagPlotSettingsNotifier : public Notifier {
    Q_OBJECT
public:
    static constexpr char kFileName[] = "tag_plot_settings.json";

    explicit TagPlotSettingsNotifier(Registry& registry);

    const TagPlotSettings& settings() const { return _settings; }

    // The field that splits the plot's reads; empty for none.
    void setSplitField(const QString& field);

private:
    void load();
    void save();

    Registry& _registry;
    TagPlotSettings _settings;
};

extern const Entry<TagPlotSettingsNotifier> tagPlotSettingsProvider;

}  // namespace quillon
