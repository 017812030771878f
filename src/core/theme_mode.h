#pragma once

#include "core/notifier.h"
#include "core/registry.h"

namespace quillon {

// Which theme the frame uses: follow the operating system, or light, or dark.
enum class ThemeMode { system, light, dark };

using ThemeModeCell = ValueCell<ThemeMode>;

// Starts as ThemeMode::system on every run; only the theme switch writes it.
extern const Entry<ThemeModeCell> themeProvider;

// Dark when the mode says so, or when following a system that prefers dark.
bool isEffectivelyDark(ThemeMode mode, bool systemPrefersDark);
bool isEffectivelyDark(Registry& registry);

}  // namespace quillon
