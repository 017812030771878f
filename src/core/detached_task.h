#pragma once

#include "core/logging_notifier.h"
#include "core/registry.h"

#include <QPointer>

#include <QCoro/QCoroTask>

#include <exception>
#include <utility>

namespace quillon {

// Logs the exception that ended a detached task named `what`: into the
// application log while `log` lives, else on the console.
void logDetachedFailure(const QPointer<LoggingNotifier>& log, const char* what,
                        const std::exception_ptr& error);

namespace detail {

template <class T>
QCoro::Task<> watchDetached(QCoro::Task<T> task, QPointer<LoggingNotifier> log, const char* what) {
    std::exception_ptr error;
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        logDetachedFailure(log, what, error);
    }
}

}  // namespace detail

// Lets `task` run on by itself. A task nobody awaits would keep its
// exception in a promise nobody reads; started through here, the exception
// is logged instead. `what` names the task in the log and must outlive it
// (a string literal). GUI thread.
template <class T>
void startDetached(Registry& registry, QCoro::Task<T> task, const char* what) {
    detail::watchDetached(std::move(task),
                          QPointer<LoggingNotifier>(registry.read(loggingProvider)), what);
}

}  // namespace quillon
