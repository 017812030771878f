/*
 * Starts coroutines through startDetached() and reads the log to see how each ended: a thrown
 * exception becomes an error entry built from the given description and the exception's text, a
 * success leaves none. The fixture adds a string stream as a further sink of the registry's
 * logger, and logged() flushes before reading it.
 */
#include "core/detached_task.h"
#include "core/logging_notifier.h"
#include "support/test_env.h"

#include <QCoro/QCoroTimer>

#include <spdlog/sinks/ostream_sink.h>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <stdexcept>

namespace quillon {
namespace {

using namespace std::chrono_literals;

QCoro::Task<> failsAfterAWait(std::chrono::milliseconds delay) {
    co_await QCoro::sleepFor(delay);
    throw std::runtime_error("the link went away");
}

// The unreachable co_return makes this a coroutine. Without it the exception would leave the call
// itself, before startDetached() had a task.
QCoro::Task<int> failsAtOnce() {
    throw std::logic_error("bad state");
    co_return 1;
}

QCoro::Task<int> succeeds(bool& ran) {
    co_await QCoro::sleepFor(1ms);
    ran = true;
    co_return 7;
}

class DetachedTaskTest : public ::testing::Test {
protected:
    DetachedTaskTest() {
        appLogger(registry)->sinks().push_back(
            std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
    }
    std::string logged() {
        appLogger(registry)->flush();
        return log.str();
    }

    test::TestPlatform platform;
    Registry registry{platform.platform()};
    std::ostringstream log;
};

// Without the helper these exceptions would sit in promises nobody reads.
TEST_F(DetachedTaskTest, AnExceptionThatEndsADetachedTaskIsLogged) {
    startDetached(registry, failsAtOnce(), "Checking the state");
    EXPECT_NE(logged().find("[error] Checking the state failed: bad state"), std::string::npos)
        << logged();

    startDetached(registry, failsAfterAWait(5ms), "Sending commands");
    ASSERT_TRUE(test::waitUntil([&] {
        return logged().find("Sending commands failed: the link went away") != std::string::npos;
    })) << logged();
}

TEST_F(DetachedTaskTest, ATaskThatSucceedsRunsToItsEndAndLogsNothing) {
    bool ran = false;
    startDetached(registry, succeeds(ran), "Succeeding");
    ASSERT_TRUE(test::waitUntil([&] { return ran; }));
    // The flag is set before the task has returned, so the loop runs a little longer to let a
    // wrong entry appear.
    test::spinFor(20);
    EXPECT_EQ(logged().find("Succeeding"), std::string::npos) << logged();
}

}  // namespace
}  // namespace quillon
