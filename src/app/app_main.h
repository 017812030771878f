#pragma once

namespace quillon {

// The program: creates the application, the main window and the registry,
// shows the root view and runs the event loop until the last window closes.
int runApp(int argc, char** argv);

}  // namespace quillon
