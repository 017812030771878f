#pragma once

namespace quillon {

// Whether this process may write the user's settings files. A headless run of
// a test station reads them but never writes them; it is set once, at start,
// before any holder exists, and holds for the whole process.
void setSettingsReadOnly(bool readOnly);
bool settingsReadOnly();

}  // namespace quillon
