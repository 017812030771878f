#include "support/traffic_rig.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillon {
namespace {

using test::TrafficRig;

struct Range {
    qsizetype first, last;
    bool operator==(const Range&) const = default;
};

// What the holder announced, in order.
struct Heard {
    explicit Heard(ResponseDataNotifier* data) {
        QObject::connect(data, &ResponseDataNotifier::linesAppended,
                         [this](qsizetype first, qsizetype last) {
                             ranges.push_back({first, last});
                         });
        QObject::connect(data, &ResponseDataNotifier::linesReset, [this] { ++resets; });
    }
    std::vector<Range> ranges;
    int resets = 0;
};

TEST(LinesNotices, EachWayInAnnouncesExactlyTheNewLines) {
    TrafficRig rig;
    rig.comm->rxLineEnding(LineEnding::lf);
    rig.comm->rxTimeout(0);
    Heard heard(rig.response);

    rig.response->handleData("a\nb\nc");  // two lines, c pending
    rig.response->handleData("d");        // finishes nothing
    rig.response->addCommand(u"send", LineEnding::cr);
    rig.response->handleData("\n");
    rig.comm->rxLineEnding(LineEnding::none);
    rig.response->handleData("t");
    ASSERT_TRUE(test::waitUntil([&] { return rig.lines().size() == 5; }));
    // Lines written straight into the collection are announced once, when asked.
    rig.response->fullCollection().addLine(u"x");
    rig.response->fullCollection().addLine(u"y");
    rig.response->notifyLinesAdded();
    rig.response->notifyLinesAdded();

    EXPECT_EQ(heard.ranges, (std::vector<Range>{{0, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 6}}));
    EXPECT_EQ(heard.resets, 0);
    EXPECT_EQ(rig.lines().bytesAt(3), "cd");
    EXPECT_TRUE(rig.lines().isCommandAt(2));
}

TEST(LinesNotices, ClearAndFilterChangesResetTheRows) {
    TrafficRig rig;
    rig.comm->rxLineEnding(LineEnding::lf);
    rig.response->handleData("one\ntwo\n");
    Heard heard(rig.response);
    rig.response->setRxFilter("one");
    EXPECT_EQ(heard.resets, 1);
    rig.response->setFilterCaseSensitive(false);
    EXPECT_EQ(heard.resets, 3);  // an option write notifies twice
    rig.response->clearResponseWindow();
    EXPECT_EQ(heard.resets, 4);
    // The first lines after a clear are announced from the start again.
    rig.response->handleData("three\n");
    EXPECT_EQ(heard.ranges, (std::vector<Range>{{0, 0}}));
}

// The connector counts the received lines it hears of; sent commands count
// only as sent bytes, and a clear zeroes both counters.
TEST(LinesNotices, TheConnectorCountsOnlyReceivedLinesAndTheirSeparators) {
    TrafficRig rig;
    rig.comm->rxLineEnding(LineEnding::crlf);
    rig.response->handleData("AB\r\n");
    rig.response->addCommand(u"a command", LineEnding::crlf);
    rig.response->handleData("CDE\r\n");
    EXPECT_EQ(rig.connector->rxCount(), 4 + 5);
    EXPECT_EQ(rig.connector->txCount(), 0);
    QSignalSpy counters(rig.connector, &DeviceConnector::countersChanged);
    rig.response->clearResponseWindow();
    EXPECT_EQ(counters.count(), 1);
    EXPECT_EQ(rig.connector->rxCount(), 0);
}

}  // namespace
}  // namespace quillon
