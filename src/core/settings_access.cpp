/*
 * Keeps one process-wide atomic flag, false until set; relaxed ordering means it publishes no
 * other data.
 */
#include "core/settings_access.h"

#include <atomic>

namespace quillon {

namespace {
std::atomic<bool> readOnly{false};
}

void setSettingsReadOnly(bool value) {
    readOnly.store(value, std::memory_order_relaxed);
}

bool settingsReadOnly() {
    return readOnly.load(std::memory_order_relaxed);
}

}  // namespace quillon
