/*
 * Turns a captured exception into one error entry, rethrowing it to get at its text.
 */
#include "core/detached_task.h"

#include <spdlog/logger.h>

#include <string>

namespace quillon {

void logDetachedFailure(const QPointer<LoggingNotifier>& log, const char* what,
                        const std::exception_ptr& error) {
    std::string reason = "an exception of unknown type";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
    }
    // The pointer is null once the holder is destroyed; a new console logger then takes the entry.
    const auto logger = log ? log->value() : makeConsoleLogger("quillon2");
    logger->error("{} failed: {}", what, reason);
}

}  // namespace quillon
