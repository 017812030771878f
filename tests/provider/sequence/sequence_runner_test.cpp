// The runner's timing on a clock the test moves: waits are due at fixed
// times from the previous due time (late wake-ups do not add up), an
// expect's time-out is due its time after the expect began, a match resets
// the schedule to the moment it came, and the last received line, finished
// or not, is what a failure names.

#include "provider/sequence_runner.h"
#include "model/cmd_line.h"
#include "view_logic/sequence_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quillon {
namespace {

class FakeClock : public RepeatClock {
public:
    // Each look moves the clock on by `tick`.
    qint64 nowMs() const override {
        const qint64 seen = now;
        now += tick;
        return seen;
    }
    void wakeAt(qint64 ms, std::function<void()> wake) override {
        wakeTime = ms;
        _wake = std::move(wake);
    }
    void cancel() override {
        wakeTime.reset();
        _wake = nullptr;
    }
    void fireAt(qint64 at) {
        ASSERT_TRUE(_wake) << "no wake-up pending at " << at;
        now = at;
        auto wake = std::exchange(_wake, nullptr);
        wakeTime.reset();
        wake();
    }

    mutable qint64 now = 1000;
    qint64 tick = 0;
    std::optional<qint64> wakeTime;

private:
    std::function<void()> _wake;
};

struct Rig {
    explicit Rig(const QString& text) {
        std::vector<CmdLine> stored;
        for (const QString& line : text.split(u'\n')) {
            stored.push_back(CmdLine::fromString(qint64(stored.size() + 1), line));
        }
        script = *SequenceScript::parse(sequenceLines(stored)).script;
        QObject::connect(&runner, &SequenceRunner::finished,
                         [this](const SequenceResult& r) { result = r; });
    }
    FakeClock clock;
    std::vector<std::pair<qint64, QString>> sent;
    SequenceRunner runner{clock, [this](const QString& c) { sent.emplace_back(clock.now, c); }};
    SequenceScript script;
    std::optional<SequenceResult> result;
};

TEST(SequenceRunnerTiming, WaitsKeepTheirScheduleWhenWakeUpsComeLate) {
    Rig rig(QStringLiteral("A\n#! wait 10\nB\n#! wait 10\nC\n#! wait 10\nD"));
    rig.runner.start(rig.script);
    ASSERT_EQ(rig.clock.wakeTime, 1010);
    rig.clock.fireAt(1013);  // 3 ms late
    ASSERT_EQ(rig.clock.wakeTime, 1020);
    rig.clock.fireAt(1029);  // 9 ms late
    ASSERT_EQ(rig.clock.wakeTime, 1030);
    rig.clock.fireAt(1030);
    const std::vector<std::pair<qint64, QString>> expected = {
        {1000, "A"}, {1013, "B"}, {1029, "C"}, {1030, "D"}};
    EXPECT_EQ(rig.sent, expected);
    ASSERT_TRUE(rig.result);
    EXPECT_TRUE(rig.result->passed());
    EXPECT_EQ(rig.result->elapsedMs, 30);
}

TEST(SequenceRunnerTiming, AnOverdueWaitDoesNotWaitAgain) {
    Rig rig(QStringLiteral("#! wait 10\n#! wait 5\nA"));
    rig.runner.start(rig.script);
    rig.clock.fireAt(1020);  // past both due times
    EXPECT_EQ(rig.sent, (std::vector<std::pair<qint64, QString>>{{1020, "A"}}));
}

TEST(SequenceRunnerTiming, AnExpectTimesOutItsTimeAfterItBeganAndAMatchRestartsTheSchedule) {
    Rig rig(
        QStringLiteral("#! timeout 300\nA\n#! expect OK\n#! wait 50\nB\n#! expect X within 70"));
    rig.runner.start(rig.script);
    ASSERT_EQ(rig.clock.wakeTime, 1300);
    rig.clock.now = 1120;
    rig.runner.received("O");
    rig.runner.received("K\r");
    // Matched at 1120: the wait is due 50 ms later.
    ASSERT_EQ(rig.clock.wakeTime, 1170);
    rig.clock.fireAt(1170);
    ASSERT_EQ(rig.clock.wakeTime, 1240);
    rig.runner.received("partial prompt");
    rig.clock.fireAt(1240);
    ASSERT_TRUE(rig.result);
    EXPECT_EQ(rig.result->outcome, SequenceResult::Outcome::timedOut);
    EXPECT_EQ(rig.result->lineNo, 6);
    EXPECT_EQ(rig.result->timeoutMs, 70);
    EXPECT_EQ(rig.result->lastLine, QStringLiteral("partial prompt"));
}

TEST(SequenceRunnerTiming, TheLastLineIsTheNewestNonEmptyOne) {
    Rig rig(QStringLiteral("#! expect NEVER"));
    rig.runner.start(rig.script);
    rig.runner.received("first\r\nsec");
    rig.runner.received("ond\r\n\r\n");
    rig.clock.fireAt(3000);
    ASSERT_TRUE(rig.result);
    EXPECT_EQ(rig.result->lastLine, QStringLiteral("second"));
}

TEST(SequenceRunnerTiming, StepsThatWaitForNothingYieldToTheLoop) {
    // Thousands of steps with no wait: the runner hands the loop back every
    // few milliseconds, so a long run never holds the window.
    Rig rig(QStringLiteral("#! repeat 1000\n#! timeout 5\n#! end\nDONE"));
    rig.clock.tick = 1;
    rig.runner.start(rig.script);
    int yields = 0;
    while (rig.runner.isRunning() && rig.clock.wakeTime) {
        ++yields;
        rig.clock.fireAt(rig.clock.now);
    }
    ASSERT_TRUE(rig.result);
    EXPECT_TRUE(rig.result->passed());
    EXPECT_GT(yields, 10);
    EXPECT_EQ(rig.sent.size(), 1u);
    EXPECT_EQ(rig.runner.stepsDone(), 2002);
}

}  // namespace
}  // namespace quillon
