/*
 * Defines the theme entry and resolves the chosen mode to dark or light, with the registry
 * overload supplying both inputs.
 */
#include "core/theme_mode.h"

namespace quillon {

const Entry<ThemeModeCell> themeProvider{"themeProvider", EntryKind::valueCell, [](Registry&) {
                                             return new ThemeModeCell(ThemeMode::system);
                                         }};

bool isEffectivelyDark(ThemeMode mode, bool systemPrefersDark) {
    switch (mode) {
        case ThemeMode::light:
            return false;
        case ThemeMode::dark:
            return true;
        case ThemeMode::system:
            break;
    }
    return systemPrefersDark;
}

bool isEffectivelyDark(Registry& registry) {
    // An unset systemPrefersDark, as in a default Platform, counts as light; a set one is called
    // even when the mode is fixed.
    const auto& systemDark = registry.platform().systemPrefersDark;
    return isEffectivelyDark(registry.read(themeProvider)->value(), systemDark && systemDark());
}

}  // namespace quillon
