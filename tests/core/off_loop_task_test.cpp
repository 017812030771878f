/*
 * Checks that runOffLoop() runs a function on another thread while the event loop keeps turning,
 * and that its value or exception arrives back on the loop's thread. runAndRecord() awaits the
 * work and notes both threads and the result in an Outcome; the test holds the work back with an
 * atomic flag, sees the loop turn, then releases it.
 */
#include "core/off_loop_task.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QThread>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>

namespace quillon {
namespace {

struct Outcome {
    std::optional<int> value;
    QString error;
    QThread* workThread = nullptr;
    QThread* resultThread = nullptr;
    bool done = false;
};

// Both references are used across the wait and from the worker thread, so the caller must keep the
// objects alive until done is set.
QCoro::Task<> runAndRecord(Outcome& out, bool fail, std::atomic<bool>& release) {
    try {
        out.value = co_await runOffLoop([&out, fail, &release] {
            out.workThread = QThread::currentThread();
            while (!release.load()) {
                QThread::yieldCurrentThread();
            }
            if (fail) {
                throw std::runtime_error("disk full");
            }
            return 42;
        });
    } catch (const std::runtime_error& e) {
        out.error = QString::fromUtf8(e.what());
    }
    out.resultThread = QThread::currentThread();
    // Set last, so that a test seeing it finds the other fields filled in.
    out.done = true;
}

// The work runs on another thread while the loop goes on; its result, or its
// exception, comes back on the loop's thread.
TEST(OffLoopTask, DeliversTheResultOrTheFailureOnTheLoopThread) {
    for (const bool fail : {false, true}) {
        Outcome out;
        std::atomic<bool> release = false;
        QCoro::Task<> task = runAndRecord(out, fail, release);
        // The loop answers while the work is held back.
        bool loopTurned = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { loopTurned = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(test::waitUntil([&] { return loopTurned; }));
        // The queued call has run while the work was still held, which would be impossible if the
        // work occupied the loop's thread.
        EXPECT_FALSE(out.done);
        release = true;
        ASSERT_TRUE(test::waitUntil([&] { return out.done; }));
        EXPECT_NE(out.workThread, QThread::currentThread());
        EXPECT_EQ(out.resultThread, QThread::currentThread());
        if (fail) {
            EXPECT_FALSE(out.value.has_value());
            EXPECT_EQ(out.error, QStringLiteral("disk full"));
        } else {
            EXPECT_EQ(out.value, 42);
            EXPECT_TRUE(out.error.isEmpty());
        }
    }
}

}  // namespace
}  // namespace quillon
