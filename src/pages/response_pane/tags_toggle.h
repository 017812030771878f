#pragma once

#include <QToolButton>

namespace quillon {

class Registry;
class TagSettingsNotifier;

// The button "Tags" in the filter strip: shows or hides the tag panel by
// writing the tag settings, and follows them. Event loop thread.
class TagsToggle : public QToolButton {
    Q_OBJECT
public:
    explicit TagsToggle(Registry& registry, QWidget* parent = nullptr);

private:
    TagSettingsNotifier* _settings;
};

}  // namespace quillon
