#pragma once

#include "core/notifier.h"
#include "core/registry.h"

#include <QString>

#include <spdlog/logger.h>

#include <cstddef>
#include <memory>
#include <string>

namespace quillon {

// A logger that writes to the console only.
std::shared_ptr<spdlog::logger> makeConsoleLogger(const std::string& name);

class EarlyLogSink;

// Holder of loggingProvider: its value is the application logger, console-only
// at first and console-and-file once setLoggingFileDirectory has run. Entries
// made before the file is attached (start-up reads the settings files before
// the first frame) are kept and written into the file first, in order, when
// it is attached. GUI thread; the logger itself is thread-safe.
class LoggingNotifier : public ValueNotifier<spdlog::logger> {
    Q_OBJECT
public:
    LoggingNotifier();
    ~LoggingNotifier() override;

    // How many entries are kept until the file is attached; later ones reach
    // the console only, and the file says how many were left out.
    static constexpr std::size_t earlyEntryLimit = 10'000;

    // Points the logger at "<folder><y_M_d>.log", appending, creating missing
    // folders. The folder is remembered before the file is made, so a failure
    // (thrown as std::runtime_error) is not retried: the console logger stays.
    void setLoggingFileDirectory(const QString& folder);

    const QString& loggingDirectory() const { return _folder; }

private:
    QString _folder;
    std::shared_ptr<EarlyLogSink> _early;
};

extern const Entry<LoggingNotifier> loggingProvider;

// The current application logger.
std::shared_ptr<spdlog::logger> appLogger(Registry& registry);

// Day-file name of the log, e.g. "2024_3_5.log".
QString logFileNameFor(const class QDate& date);

}  // namespace quillon
