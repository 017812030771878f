#pragma once

#include "core/notifier.h"
#include "core/registry.h"

#include <QString>

#include <spdlog/logger.h>

#include <memory>
#include <string>

namespace quillon {

// A logger that writes to the console only.
std::shared_ptr<spdlog::logger> makeConsoleLogger(const std::string& name);

// Holder of loggingProvider: its value is the application logger, console-only
// at first and console-and-file once setLoggingFileDirectory has run.
class LoggingNotifier : public ValueNotifier<spdlog::logger> {
    Q_OBJECT
public:
    LoggingNotifier();

    // Points the logger at "<folder><y_M_d>.log", appending, creating missing
    // folders. The folder is remembered before the file is made, so a failure
    // (thrown as std::runtime_error) is not retried: the console logger stays.
    void setLoggingFileDirectory(const QString& folder);

    const QString& loggingDirectory() const { return _folder; }

private:
    QString _folder;
};

extern const Entry<LoggingNotifier> loggingProvider;

// The current application logger.
std::shared_ptr<spdlog::logger> appLogger(Registry& registry);

// Day-file name of the log, e.g. "2024_3_5.log".
QString logFileNameFor(const class QDate& date);

}  // namespace quillon
