/*
 * Ties a checkable tool button to the panel visibility in the tag settings: toggling it writes the
 * setting, and a settings change sets the button.
 */
#include "pages/response_pane/tags_toggle.h"

#include "core/registry.h"
#include "provider/tag_settings_notifier.h"
#include "widgets/enter_press.h"

namespace quillon {

TagsToggle::TagsToggle(Registry& registry, QWidget* parent)
    : QToolButton(parent), _settings(registry.read(tagSettingsProvider)) {
    setObjectName(QStringLiteral("tagsToggle"));
    setText(QStringLiteral("Tags"));
    setAccessibleName(QStringLiteral("Tags"));
    setToolTip(QStringLiteral("Show the tag tally"));
    setCheckable(true);
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    pressOnEnter(this);
    setChecked(_settings->settings().panelVisible);
    connect(this, &QToolButton::toggled, _settings, &TagSettingsNotifier::setPanelVisible);
    // setChecked emits toggled only when the state differs, so a notice that follows a click does
    // not start another round.
    connect(_settings, &Notifier::changed, this,
            [this] { setChecked(_settings->settings().panelVisible); });
}

}  // namespace quillon
