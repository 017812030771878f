#pragma once

namespace quillon {

// Names the calling thread, as `top -H`, debuggers and profiles show it.
// Linux keeps the first 15 characters.
void nameThisThread(const char* name);

}  // namespace quillon
