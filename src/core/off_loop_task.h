#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace quillon {

// Runs `work` on a thread of the global pool and completes on the calling
// thread's event loop with its result (or its exception, rethrown there), so
// the loop goes on answering meanwhile. `work` must read nothing that lives
// on the loop's thread: the worker touches only its own captures and the
// promise, which is thread-safe, so it may finish while the loop shuts down.
// The one way this program moves work off the event loop.
template <class F>
QCoro::Task<std::invoke_result_t<F&>> runOffLoop(F work) {
    using T = std::invoke_result_t<F&>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> done = promise->future();
    promise->start();
    QFutureWatcher<T> watcher;
    watcher.setFuture(done);
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    co_await qCoro(&watcher, &QFutureWatcherBase::finished);
    co_return done.result();
}

}  // namespace quillon
