#include "core/repaint_pacer.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace quillon {
namespace {

constexpr int kFast = 33;
constexpr int kSlow = 80;
constexpr int kSettle = 250;

// A pacer on a clock the test moves. Its timer is real: serving a pending
// request waits for it and puts the clock at the time it was due.
class RepaintPacerTest : public ::testing::Test {
protected:
    RepaintPacerTest() : pacer(nullptr, kFast, kSlow, kSettle) {
        pacer.setClock([this] { return now; });
    }
    void request() {
        const bool wasPending = pacer.isPending();
        pacer.request();
        if (!wasPending) {
            dueAt = now + pacer.scheduledWaitMs();
        }
    }
    void serve() {
        ASSERT_TRUE(pacer.isPending());
        QSignalSpy due(&pacer, &RepaintPacer::due);
        now = dueAt;
        ASSERT_TRUE(test::waitUntil([&] { return !due.isEmpty(); }, 1000));
        lastServed = now;
    }
    // A line every `everyMs` for `forMs`, each asking for a refresh, then the
    // last refresh served.
    void stream(int forMs, int everyMs = 4) {
        const qint64 start = now;
        for (qint64 t = start; t < start + forMs; t += everyMs) {
            if (pacer.isPending() && dueAt <= t) {
                serve();
            }
            now = t;
            request();
        }
        if (pacer.isPending()) {
            serve();
        }
    }

    qint64 now = 1000;
    qint64 dueAt = 0;
    qint64 lastServed = 0;
    RepaintPacer pacer;
};

// After a stream of a given length and a pause after its last refresh, the
// wait of the next request.
struct WaitCase {
    const char* name;
    int streamMs;  // 0: nothing before
    int pauseMs;
    int expectedWait;
};

class RepaintPacerWaitTest : public RepaintPacerTest,
                             public ::testing::WithParamInterface<WaitCase> {};

TEST_P(RepaintPacerWaitTest, WaitsForTheRestOfTheIntervalInForce) {
    const WaitCase& c = GetParam();
    if (c.streamMs > 0) {
        stream(c.streamMs);
        now = lastServed + c.pauseMs;
    }
    request();
    EXPECT_EQ(pacer.scheduledWaitMs(), c.expectedWait) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Policy, RepaintPacerWaitTest,
    ::testing::Values(
        WaitCase{"the first request ever is served at once", 0, 0, 0},
        WaitCase{"a young spell waits for the rest of the fast interval", 20, 5, kFast - 5},
        WaitCase{"a young spell past the fast interval is served at once", 20, 40, 0},
        WaitCase{"a lone line after a quiet spell is served at once", 20, kSlow, 0},
        WaitCase{"a settled stream waits for the rest of the slow interval", 400, 5, kSlow - 5},
        WaitCase{"a settled stream waits past the fast interval", 400, 40, kSlow - 40},
        WaitCase{"a line after a quiet spell ends the stream, at once", 400, kSlow, 0},
        WaitCase{"a line long after the stream is served at once", 400, 5000, 0}),
    [](const ::testing::TestParamInfo<WaitCase>& info) {
        return "case" + std::to_string(info.index);
    });

// A settled stream that pauses starts young again: the first line at once,
// the next within the fast interval.
TEST_F(RepaintPacerTest, AfterAQuietSpellTheNextSpellStartsYoung) {
    stream(400);
    now = lastServed + 200;
    request();
    EXPECT_EQ(pacer.scheduledWaitMs(), 0);
    serve();
    now += 5;
    request();
    EXPECT_EQ(pacer.scheduledWaitMs(), kFast - 5);
}

// However fast the lines, a settled stream is served at most once per slow
// interval, a young one at most once per fast interval.
TEST_F(RepaintPacerTest, AStreamIsServedAtMostOncePerInterval) {
    std::vector<qint64> served;
    QObject::connect(&pacer, &RepaintPacer::due, [&] { served.push_back(now); });
    stream(1000, 1);
    ASSERT_GE(served.size(), 10u);
    for (std::size_t i = 1; i < served.size(); ++i) {
        const qint64 gap = served[i] - served[i - 1];
        const bool settled = served[i - 1] - served[0] >= kSettle;
        EXPECT_GE(gap, settled ? kSlow : kFast) << "refresh " << i;
    }
    EXPECT_LE(served.size(), 1000u / kSlow + kSettle / kFast + 2);
}

// Requests while one is pending change nothing: one due() serves them all.
TEST_F(RepaintPacerTest, RequestsWhilePendingAreServedByOneDue) {
    request();
    serve();
    now += 5;
    request();
    const int wait = pacer.scheduledWaitMs();
    EXPECT_EQ(wait, kFast - 5);
    QSignalSpy due(&pacer, &RepaintPacer::due);
    for (int i = 0; i < 50; ++i) {
        now += 1;
        pacer.request();
        EXPECT_EQ(pacer.scheduledWaitMs(), wait);
    }
    ASSERT_TRUE(test::waitUntil([&] { return !due.isEmpty(); }, 1000));
    QCoreApplication::processEvents();
    EXPECT_EQ(due.count(), 1);
    EXPECT_FALSE(pacer.isPending());
}

// On the real clock: a request after a quiet spell is served on the next pass
// of the event loop, long before even the fast interval is over.
TEST(RepaintPacerRealClockTest, ALoneRequestAfterQuietIsServedOnTheNextPass) {
    RepaintPacer pacer(nullptr, 1000, 5000, 0);
    QSignalSpy due(&pacer, &RepaintPacer::due);
    pacer.request();
    for (int i = 0; i < 20 && due.isEmpty(); ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(due.count(), 1);
    // The next one inside the interval waits for it.
    pacer.request();
    EXPECT_GT(pacer.scheduledWaitMs(), 900);
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(due.count(), 1);
}

// One interval given: the pacer keeps its old single pace.
TEST(RepaintPacerRealClockTest, OneIntervalIsBothPaces) {
    RepaintPacer pacer(nullptr, 17);
    EXPECT_EQ(pacer.fastIntervalMs(), 17);
    EXPECT_EQ(pacer.slowIntervalMs(), 17);
}

}  // namespace
}  // namespace quillon
