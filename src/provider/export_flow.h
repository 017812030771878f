#pragma once

#include <QString>

#include <optional>

namespace quillon {

class Registry;

// The texts of one kind of export: what the log calls it, and the messages.
struct ExportTexts {
    const char* logName;    // "the received data": "Export of the received data failed: ..."
    QString failureText;    // the error message
    QString successPrefix;  // followed by the file's path
};

// Where an export goes: `filePath` when given, else a file named `fileName`
// in a folder the user picks ("Select save location", starting in the
// application folder). Empty when the choice was cancelled.
std::optional<QString> chooseExportTarget(Registry& registry,
                                          const std::optional<QString>& filePath,
                                          const QString& fileName);

// Reports how an export to `target` ended: a failure is logged and, with
// `showSnackBar`, shown as an error; a success is shown as information.
// Returns whether the export succeeded.
bool reportExport(Registry& registry, const ExportTexts& texts, const QString& target,
                  const std::optional<QString>& failure, bool showSnackBar);

}  // namespace quillon
