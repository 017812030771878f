// Sending repeatedly against a fake clock: due times counted from the start
// (late wake-ups do not drift), skips while the link is busy or the loop slept
// through due times, a count that ends the repeat, stopping.

#include "provider/repeat_sender.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

namespace quillon {
namespace {

// Time moves only when the test says; the wake-up runs when the test fires it.
class FakeClock : public RepeatClock {
public:
    qint64 nowMs() const override { return now; }
    void wakeAt(qint64 ms, std::function<void()> wake) override {
        wakeTime = ms;
        _wake = std::move(wake);
    }
    void cancel() override {
        wakeTime.reset();
        _wake = nullptr;
    }
    // The event loop runs the pending wake-up at `at` (late, early or on time).
    void fireAt(qint64 at) {
        ASSERT_TRUE(_wake) << "no wake-up pending at " << at;
        now = at;
        auto wake = _wake;
        wake();
    }

    qint64 now = 0;
    std::optional<qint64> wakeTime;

private:
    std::function<void()> _wake;
};

struct Rig {
    FakeClock clock;
    bool busy = false;
    std::vector<qint64> sentAt;
    std::vector<RepeatSender::StopReason> stops;
    RepeatSender sender{clock, [this] { return busy; },
                        [this](const QStringList& commands) {
                            EXPECT_EQ(commands, QStringList({"ver", "rd"}));
                            sentAt.push_back(clock.now);
                        }};
    Rig() {
        QObject::connect(&sender, &RepeatSender::stopped,
                         [this](RepeatSender::StopReason reason) { stops.push_back(reason); });
    }
};

struct ScheduleCase {
    const char* name;
    int intervalMs;
    int times;
    std::vector<qint64> wakes;   // when the loop runs each wake-up, in turn
    std::set<int> busyAtWake;    // wake-ups (by position) at which the link is busy
    std::vector<qint64> sentAt;  // when sends were made (0: at the start)
    qint64 skipped;
    bool running;
    std::optional<qint64> nextWake;  // the due time waited for at the end
};

class Schedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(Schedule, SendsAtDueTimesFromTheStart) {
    const ScheduleCase& c = GetParam();
    Rig rig;
    rig.sender.start({"ver", "rd"}, c.intervalMs, c.times);
    for (int i = 0; i < int(c.wakes.size()); ++i) {
        rig.busy = c.busyAtWake.count(i) != 0;
        rig.clock.fireAt(c.wakes[std::size_t(i)]);
    }
    EXPECT_EQ(rig.sentAt, c.sentAt);
    EXPECT_EQ(rig.sender.sentCount(), qint64(c.sentAt.size()));
    EXPECT_EQ(rig.sender.skippedCount(), c.skipped);
    EXPECT_EQ(rig.sender.isRunning(), c.running);
    EXPECT_EQ(rig.clock.wakeTime, c.nextWake);
}

INSTANTIATE_TEST_SUITE_P(
    RepeatSender, Schedule,
    ::testing::Values(
        // Each wake-up 30 ms late: the next is still due at n * 100, not 30 ms later each time.
        ScheduleCase{
            "LateWakeUpsDoNotDrift", 100, 0, {130, 230, 330}, {}, {0, 130, 230, 330}, 0, true, 400},
        ScheduleCase{"OnTime", 1000, 0, {1000, 2000}, {}, {0, 1000, 2000}, 0, true, 3000},
        // A wake-up a little early waits again for the same due time.
        ScheduleCase{"EarlyWakeUpWaits", 100, 0, {99, 100}, {}, {0, 100}, 0, true, 200},
        // The previous write is not done: skipped, and not made up for later.
        ScheduleCase{"BusyLinkSkips", 100, 0, {100, 200, 300}, {0, 1}, {0, 300}, 2, true, 400},
        // The loop slept through two due times: one send, two skipped.
        ScheduleCase{"SleptThroughDueTimes", 100, 0, {350}, {}, {0, 350}, 2, true, 400},
        // A count ends the repeat after that many sends; skips do not count.
        ScheduleCase{"CountEnds", 10, 3, {10, 20}, {}, {0, 10, 20}, 0, false, std::nullopt},
        ScheduleCase{"CountEndsAfterSkips", 10, 2, {10, 20}, {0}, {0, 20}, 1, false, std::nullopt},
        ScheduleCase{"CountOfOne", 10, 1, {}, {}, {0}, 0, false, std::nullopt}),
    [](const ::testing::TestParamInfo<ScheduleCase>& info) { return info.param.name; });

TEST(RepeatSender, ABusyLinkAtTheStartSkipsTheFirstSend) {
    Rig rig;
    rig.busy = true;
    rig.sender.start({"ver", "rd"}, 50, 0);
    EXPECT_TRUE(rig.sentAt.empty());
    EXPECT_EQ(rig.sender.skippedCount(), 1);
    EXPECT_EQ(rig.clock.wakeTime, 50);
}

TEST(RepeatSender, StopEndsTheWakeUpsAndReportsOnce) {
    Rig rig;
    rig.sender.start({"ver", "rd"}, 100, 0);
    rig.sender.stop();
    rig.sender.stop();
    EXPECT_FALSE(rig.sender.isRunning());
    EXPECT_FALSE(rig.clock.wakeTime.has_value());
    EXPECT_EQ(rig.stops, std::vector{RepeatSender::StopReason::stopped});
    EXPECT_EQ(rig.sentAt, std::vector<qint64>{0});
}

TEST(RepeatSender, CompletingReportsCompleted) {
    Rig rig;
    rig.sender.start({"ver", "rd"}, 100, 2);
    rig.clock.fireAt(100);
    EXPECT_EQ(rig.stops, std::vector{RepeatSender::StopReason::completed});
}

TEST(RepeatSender, ASendThatEndsTheRepeatSchedulesNothingMore) {
    FakeClock clock;
    int progressed = 0;
    RepeatSender* self = nullptr;
    RepeatSender sender(
        clock, [] { return false; },
        [&](const QStringList&) { self->stop(RepeatSender::StopReason::linkEnded); });
    self = &sender;
    QObject::connect(&sender, &RepeatSender::progressed, [&] { ++progressed; });
    sender.start({"x"}, 100, 0);
    EXPECT_FALSE(sender.isRunning());
    EXPECT_FALSE(clock.wakeTime.has_value());
    EXPECT_EQ(progressed, 0);
}

TEST(RepeatSender, RestartBeginsANewCountFromTheNewStart) {
    Rig rig;
    rig.sender.start({"ver", "rd"}, 100, 0);
    rig.clock.fireAt(100);
    rig.clock.now = 1234;
    rig.sender.start({"ver", "rd"}, 100, 0);
    EXPECT_EQ(rig.sender.sentCount(), 1);
    EXPECT_EQ(rig.clock.wakeTime, 1334);
}

}  // namespace
}  // namespace quillon
