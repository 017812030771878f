#pragma once

#include <QIcon>
#include <QString>

namespace quillon {

// The program's icons come from one free icon set, Adwaita, looked up by
// their freedesktop names through the icon theme. The system's copy of the
// set is used where installed; the bundled copy of the few icons the program
// needs (":/assets/icons/Adwaita", licence alongside) stands in elsewhere, so
// the program looks the same on every desktop. GUI thread.
inline constexpr char kIconThemeName[] = "Adwaita";

// Makes the set the icon theme of the application, once.
void installIconTheme();

// The icon of the set called `name` ("document-open-symbolic"); a null icon
// when the set has none.
QIcon themedIcon(const QString& name);

}  // namespace quillon
