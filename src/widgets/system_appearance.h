#pragma once

namespace quillon {

// Whether the desktop currently asks for a dark appearance.
bool systemPrefersDark();

}  // namespace quillon
