/*
 * Runs a caller's save step and turns a thrown standard exception into a log entry, an error
 * message on screen and a false result.
 */
#include "provider/settings_file_save.h"

#include "core/logging_notifier.h"
#include "core/registry.h"
#include "core/snack_bar_state_notifier.h"

#include <exception>

namespace quillon {

bool saveSettingsFile(Registry& registry, const QString& fileName,
                      const std::function<void()>& save) {
    try {
        save();
        return true;
    } catch (const std::exception& error) {
        appLogger(registry)->error("Could not save {}: {}", fileName.toStdString(), error.what());
    }
    // Reached only when save threw, since success returns inside the try.
    registry.read(snackBarProvider)->showError(QStringLiteral("Could not save ") + fileName);
    return false;
}

}  // namespace quillon
