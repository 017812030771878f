#pragma once

namespace quillon {

class Registry;

// Runs once, after the first frame has been shown and the log file set up:
// the place for start-up work that needs the application folder.
void onFirstFrame(Registry& registry);

}  // namespace quillon
