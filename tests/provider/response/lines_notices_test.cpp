#include "support/traffic_rig.h"

#include "provider/view_settings_notifier.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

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

// A view setting that changes every row reaches the screens as one reset; a
// setting the rows do not show, or a write of the value in force, does not.
TEST(LinesNotices, ViewSettingsThatChangeTheRowsResetThem) {
    struct Case {
        const char* name;
        std::function<void(ViewSettingsNotifier&)> write;
        int resets;
    };
    const Case cases[] = {
        {"hexadecimal", [](ViewSettingsNotifier& v) { v.rxAsHex(true); }, 1},
        {"time stamps", [](ViewSettingsNotifier& v) { v.tsFormat(TimestampFormat::ms); }, 1},
        {"sent commands", [](ViewSettingsNotifier& v) { v.showCommands(true); }, 1},
        {"line-ending marks", [](ViewSettingsNotifier& v) { v.showLineEndings(true); }, 1},
        {"font size", [](ViewSettingsNotifier& v) { v.fontSize(20.0); }, 1},
        {"lines listed", [](ViewSettingsNotifier& v) { v.responseLimit(50); }, 1},
        {"sent as hexadecimal", [](ViewSettingsNotifier& v) { v.txAsHex(true); }, 0},
        {"chat style", [](ViewSettingsNotifier& v) { v.chatStyle(true); }, 0},
        {"orientation",
         [](ViewSettingsNotifier& v) { v.orientation(MainWindowOrientation::vertical); }, 0},
        {"the value in force", [](ViewSettingsNotifier& v) { v.rxAsHex(v.settings().rxAsHex); }, 0},
        {"there and back",
         [](ViewSettingsNotifier& v) {
             v.showLineEndings(true);
             v.showLineEndings(false);
         },
         2},
    };
    for (const Case& c : cases) {
        TrafficRig rig;
        rig.comm->rxLineEnding(LineEnding::lf);
        rig.response->handleData("one\n");
        Heard heard(rig.response);
        c.write(*rig.registry.read(viewSettingProvider));
        EXPECT_EQ(heard.resets, c.resets) << c.name;
        EXPECT_TRUE(heard.ranges.empty()) << c.name;
        EXPECT_EQ(rig.lines().size(), 1) << c.name;  // nothing is cleared
    }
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

// Every way a line enters is counted once, by its bytes and separator: lines
// cut from chunks (across an ending change), the time-out line, and lines
// written straight into the collection; sent commands never are, and a
// collection emptied behind the holder's back does not count lines twice.
TEST(LinesNotices, TheCountersFollowEveryWayALineEnters) {
    TrafficRig rig;
    rig.comm->rxLineEnding(LineEnding::lf);
    rig.comm->rxTimeout(0);
    rig.response->handleData("ab\ncd");  // 3, "cd" pending
    rig.comm->rxLineEnding(LineEnding::crlf);
    rig.response->handleData("\r\nef\r\n");  // "cd" 4, "ef" 4
    EXPECT_EQ(rig.connector->rxCount(), 11);
    rig.comm->rxLineEnding(LineEnding::none);
    rig.response->handleData("xyz");
    ASSERT_TRUE(test::waitUntil([&] { return rig.connector->rxCount() == 14; }));
    rig.response->fullCollection().addLine(u"four", LineEnding::crlf);   // 6
    rig.response->fullCollection().addCommand(u"sent", LineEnding::cr);  // not received
    rig.response->fullCollection().addLine(u"q", LineEnding::cr);        // 2
    rig.response->notifyLinesAdded();
    EXPECT_EQ(rig.connector->rxCount(), 22);
    rig.response->fullCollection().clear();
    rig.response->fullCollection().addLine(u"z", LineEnding::lf);
    rig.response->notifyLinesAdded();
    EXPECT_EQ(rig.connector->rxCount(), 24);
    EXPECT_EQ(rig.connector->txCount(), 0);
}

}  // namespace
}  // namespace quillon
