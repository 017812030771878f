#pragma once

namespace quillon {

// Makes the compiled-in pictures and fonts reachable under ":/assets/...".
// The resources live in a static library, so they are pulled in explicitly.
void initAssets();

}  // namespace quillon
