#pragma once

#include "model/connection_settings.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quillon {

// What the program was asked for on its command line.
struct CommandLine {
    // The link for this run only, never saved by itself.
    std::optional<ConnectionSettings> link;
    // Connect once the window is shown.
    bool connect = false;
    // Command files to open as tabs, as absolute paths.
    QStringList files;
    // A command file to run as a sequence without a window, as an absolute path.
    std::optional<QString> runFile;
};

// The outcome of reading the arguments: either a command line to run with,
// or text to print and an exit status (help and version: 0 on standard
// output; a bad option or value: 2 on standard error).
struct CommandLineOutcome {
    std::optional<CommandLine> run;
    QString output;
    QString error;
    int exitCode = 0;
};

// Reads `arguments` (the program's name first) without needing an
// application object, so that it can answer before any window opens.
// Relative file paths are resolved against `workingFolder`. Any thread.
CommandLineOutcome parseCommandLine(const QStringList& arguments, const QString& workingFolder);

}  // namespace quillon
