#include "app/first_frame.h"

#include "core/registry.h"
#include "provider/program_settings_notifier.h"

namespace quillon {

void onFirstFrame(Registry& registry) {
    // The program settings restore the window bounds, reopen the last run's
    // command files, store moves and resizes and take over closing the window.
    // They come first so no command-store operation writes the settings file
    // before it has been read.
    registry.read(programSettingsProvider);
}

}  // namespace quillon
