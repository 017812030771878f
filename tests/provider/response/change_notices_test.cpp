// Which of the holders' change notices each kind of change raises: traffic
// raises the counters and "lines added" only, state changes never look like
// traffic, and every change still notifies the holder's watchers as before.
#include "support/traffic_rig.h"

#include <QSignalSpy>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quillon {
namespace {

using test::TrafficRig;

// Expected values name only the fields they set, so a field left out stays 0 and the case also
// asserts that this notice stays silent. The observed value is filled by position, so the order of
// the fields must match the order of the spy counts in the test below.
struct Notices {
    int state = 0;         // connector: stateChanged
    int counters = 0;      // connector: countersChanged
    int connectorAll = 0;  // connector: every notify
    int linesAdded = 0;    // response: linesAdded
    int filter = 0;        // response: filterChanged
    int cleared = 0;       // response: cleared
    int responseAll = 0;   // response: every notify
    bool operator==(const Notices&) const = default;
};

// GoogleTest picks this up to print both sides of a failed comparison; without it the report would
// show raw bytes.
std::ostream& operator<<(std::ostream& os, const Notices& n) {
    return os << "state=" << n.state << " counters=" << n.counters
              << " connectorAll=" << n.connectorAll << " linesAdded=" << n.linesAdded
              << " filter=" << n.filter << " cleared=" << n.cleared
              << " responseAll=" << n.responseAll;
}

// A null prepare is skipped, but act is called unchecked and must be set.
struct Case {
    std::string name;
    std::function<void(TrafficRig&)> prepare;  // not counted
    std::function<void(TrafficRig&)> act;
    Notices expected;
};

TEST(ChangeNotices, EachChangeRaisesOnlyTheNoticesOfWhatItChanged) {
    const auto tcpSettings = [] {
        auto settings = std::make_shared<ConnectionSettings>();
        settings->connType = ConnectionType::tcp;
        settings->ipAddr = QStringLiteral("127.0.0.1");
        settings->ipPort = 7;
        return settings;
    };
    const Case cases[] = {
        {"a chunk that finishes three lines",
         [](TrafficRig& r) { r.comm->rxLineEnding(LineEnding::lf); },
         [](TrafficRig& r) { r.response->handleData("one\ntwo\nthree\nfour"); },
         // Per line and once for the separators on the connector; once per chunk otherwise.
         {.counters = 1, .connectorAll = 4, .linesAdded = 1, .responseAll = 1}},
        {"chunks that finish no line",
         [](TrafficRig& r) { r.comm->rxLineEnding(LineEnding::crlf); },
         [](TrafficRig& r) {
             // With CRLF as the ending, the trailing CR could be the first half of a separator
             // split over two chunks. The next chunk does not start with LF, so no line is
             // finished and nothing may be raised.
             r.response->handleData("half a line\r");
             r.response->handleData("still half");
         },
         {}},
        {"a line finished by the receive time-out",
         [](TrafficRig& r) {
             r.comm->rxLineEnding(LineEnding::none);
             r.comm->rxTimeout(0);
         },
         [](TrafficRig& r) {
             r.response->handleData("AB");
             r.response->handleData("CD");
             // Both chunks go in before the wait, so they end up as one line rather than two. No
             // separator was received, hence a single connector notify where the first case has
             // four. A failed ASSERT leaves only this lambda; the counts are still compared
             // afterwards.
             ASSERT_TRUE(test::waitUntil([&] { return r.lines().size() == 1; }));
         },
         {.counters = 1, .connectorAll = 1, .linesAdded = 1, .responseAll = 1}},
        {"a chunk for the terminal",
         [](TrafficRig& r) { r.comm->terminalEmulation(true); },
         [](TrafficRig& r) { r.response->handleData("prompt> \r\n"); },
         {}},
        {"a new filter pattern",
         nullptr,
         [](TrafficRig& r) { r.response->setRxFilter(QStringLiteral("err.*")); },
         {.filter = 1, .responseAll = 1}},
        {"a filter option",
         nullptr,
         [](TrafficRig& r) { r.response->setFilterDotAll(true); },
         {.filter = 2, .responseAll = 2}},
        {"clearing the received data",
         [](TrafficRig& r) {
             r.comm->rxLineEnding(LineEnding::lf);
             r.response->handleData("a\nb\n");
         },
         [](TrafficRig& r) { r.response->clearResponseWindow(); },
         // The counters are zeroed without the connector notifying.
         {.counters = 1, .cleared = 1, .responseAll = 1}},
        {"new connection settings",
         nullptr,
         [&](TrafficRig& r) {
             // The setter returns a coroutine task. waitFor runs it to its end, so its notices are
             // in before the spies are read.
             EXPECT_TRUE(QCoro::waitFor(r.connector->setConnectionSettings(tcpSettings(), false)));
         },
         {.state = 1, .connectorAll = 1}},
    };
    for (const Case& c : cases) {
        TrafficRig rig;
        if (c.prepare) {
            c.prepare(rig);
        }
        // The spies are attached only after prepare has run, which keeps its notices out of the
        // counts. The rig's own two totals are zeroed below for the same reason.
        QSignalSpy state(rig.connector, &DeviceConnector::stateChanged);
        QSignalSpy counters(rig.connector, &DeviceConnector::countersChanged);
        QSignalSpy lines(rig.response, &ResponseDataNotifier::linesAdded);
        QSignalSpy filter(rig.response, &ResponseDataNotifier::filterChanged);
        QSignalSpy cleared(rig.response, &ResponseDataNotifier::cleared);
        rig.connectorNotifications = 0;
        rig.responseNotifications = 0;
        c.act(rig);
        // The casts are needed because count() returns a 64-bit size and narrowing inside braces
        // does not compile.
        const Notices seen{int(state.count()),         int(counters.count()),
                           rig.connectorNotifications, int(lines.count()),
                           int(filter.count()),        int(cleared.count()),
                           rig.responseNotifications};
        EXPECT_EQ(seen, c.expected) << c.name;
    }
}

// The counters are reported once per chunk, but what they say then is the
// whole chunk, separators included.
TEST(ChangeNotices, TheCountersNoticeComesWhenTheWholeChunkIsCounted) {
    TrafficRig rig;
    rig.comm->rxLineEnding(LineEnding::crlf);
    QList<qint64> seen;
    // The count is read inside the signal, so the list holds what a listener sees at that moment.
    // A notice sent halfway through a chunk would show up as an extra, smaller number.
    QObject::connect(rig.connector, &DeviceConnector::countersChanged,
                     [&] { seen.append(rig.connector->rxCount()); });
    rig.response->handleData("AB\r");
    // The leading LF completes "AB" (2 + 2 bytes) and "CD" adds 4 more, giving one notice at 8.
    // "E" waits for the next chunk, where "EF" and its separator bring the total to 12.
    rig.response->handleData("\nCD\r\nE");
    rig.response->handleData("F\r\n");
    EXPECT_EQ(seen, (QList<qint64>{8, 12}));
    rig.response->clearResponseWindow();
    EXPECT_EQ(seen, (QList<qint64>{8, 12, 0}));
}

}  // namespace
}  // namespace quillon
