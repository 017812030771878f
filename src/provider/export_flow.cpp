/*
 * Settles where an export goes and reports how it ended; the writing in between is left to the
 * caller. The two functions share no state, so the target path and the failure text come in as
 * arguments.
 */
#include "provider/export_flow.h"

#include "core/app_directory.h"
#include "core/logging_notifier.h"
#include "core/registry.h"
#include "core/snack_bar_state_notifier.h"

namespace quillon {

std::optional<QString> chooseExportTarget(Registry& registry,
                                          const std::optional<QString>& filePath,
                                          const QString& fileName) {
    // Only nullopt leads to the dialog: a given path is returned as it is, even an empty one.
    if (filePath) {
        return *filePath;
    }
    const auto& dialogs = registry.platform().dialogs;
    // Without a dialog service the folder stays empty, which ends the same way as a cancelled
    // choice.
    const QString folder = dialogs ? dialogs->selectFolder(QStringLiteral("Select save location"),
                                                           getApplicationDirectory(registry))
                                   : QString();
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return folder + QLatin1String(pathSeparator) + fileName;
}

bool reportExport(Registry& registry, const ExportTexts& texts, const QString& target,
                  const std::optional<QString>& failure, bool showSnackBar) {
    if (failure) {
        // The detailed reason goes only to the log; the user sees the fixed failureText.
        appLogger(registry)->error("Export of {} failed: {}", texts.logName,
                                   failure->toStdString());
        if (showSnackBar) {
            registry.read(snackBarProvider)->showError(texts.failureText);
        }
        return false;
    }
    if (showSnackBar) {
        registry.read(snackBarProvider)->showInfo(texts.successPrefix + target);
    }
    return true;
}

}  // namespace quillon
