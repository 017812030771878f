#include "support/serial_rig_fixture.h"

#include "core/registry.h"
#include "device/comm/serial_interface.h"
#include "device/comm/serial_port_error.h"
#include "provider/serial_port_list_notifier.h"
#include "support/test_env.h"

#include <QSignalSpy>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quillon::test {
namespace {

class SerialInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUILLON_REQUIRE_SERIAL_RIG();
        rig = makeRigPort();
        ASSERT_TRUE(rig->error().isEmpty());
        link = std::make_unique<SerialInterface>(SerialSettings(rig->portName(), 115200));
    }
    void TearDown() override {
        if (link && link->isConnected()) {
            QCoro::waitFor(link->disconnect());
        }
    }
    bool connect() {
        return QCoro::waitFor(link->connect([this](const std::exception& error, const QString&) {
            errors.append(error.what());
            if (auto* serial = dynamic_cast<const SerialPortError*>(&error))
                codes.push_back(serial->code());
        }));
    }

    std::unique_ptr<SerialRig> rig;
    std::unique_ptr<SerialInterface> link;
    QStringList errors;
    std::vector<int> codes;
};

TEST_F(SerialInterfaceTest, ScanListsThePortAndFindsItByExactName) {
    Registry registry;
    SerialPortListNotifier* ports = registry.read(serialPortListProvider);
    QStringList names;
    for (const auto& entry : *ports->value())
        names.append(entry->name());
    EXPECT_TRUE(names.contains(rig->portName())) << names.join(' ').toStdString();
    ASSERT_TRUE(ports->getPortByName(rig->portName()));
    EXPECT_EQ(ports->getPortByName(rig->portName())->name(), rig->portName());
    EXPECT_FALSE(ports->getPortByName(rig->portName().toUpper()));
    EXPECT_FALSE(ports->getPortByName(QString()));

    const auto first = ports->value();
    QSignalSpy changed(ports, &Notifier::changed);
    ports->scan();
    EXPECT_NE(ports->value(), first);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(ports->value()->size(), first->size());
    for (std::size_t i = 0; i < first->size(); ++i) {
        EXPECT_EQ((*ports->value())[i]->name(), (*first)[i]->name());
    }

    rig->removeFromSystem();
    ports->scan();
    EXPECT_FALSE(ports->getPortByName(rig->portName()));
}

TEST_F(SerialInterfaceTest, OpensAndConfiguresEightBitsAtTheBaudRate) {
    EXPECT_FALSE(link->isConnected());
    ASSERT_TRUE(connect());
    EXPECT_TRUE(link->isConnected());
    const auto line = rig->lineSettings();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(line->c_cflag & CSTOPB, tcflag_t(0));
    EXPECT_EQ(cfgetospeed(&*line), speed_t(B115200));
    EXPECT_EQ(cfgetispeed(&*line), speed_t(B115200));
    EXPECT_EQ(line->c_lflag & (ICANON | ECHO), tcflag_t(0));

    // A second connect keeps the open port as it is: nothing reconfigured.
    termios changed = *line;
    cfsetospeed(&changed, B9600);
    cfsetispeed(&changed, B9600);
    ASSERT_TRUE(rig->setLineSettings(changed));
    EXPECT_TRUE(connect());
    const auto kept = rig->lineSettings();
    ASSERT_TRUE(kept);
    EXPECT_EQ(cfgetospeed(&*kept), speed_t(B9600));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

TEST_F(SerialInterfaceTest, MovesRawBytesBothWays) {
    QSignalSpy data(link.get(), &CommInterface::rxData);
    ASSERT_TRUE(connect());
    link->listen();
    const QByteArray out("A\x00\xff\r\n", 5);
    EXPECT_TRUE(link->write(out));
    ASSERT_TRUE(rig->waitForReceived(out.size()));
    EXPECT_EQ(rig->received(), out);
    EXPECT_FALSE(link->write(QByteArrayView()));

    QByteArray in;
    for (int i = 0; i < 256; ++i)
        in.append(char(i));
    ASSERT_TRUE(rig->write(in));
    QByteArray got;
    ASSERT_TRUE(waitUntil([&] {
        while (!data.isEmpty())
            got += data.takeFirst().at(0).toByteArray();
        return got.size() >= in.size();
    }));
    EXPECT_EQ(got, in);
}

// A line that hangs up wakes the wait at once, forever; the worker must end
// with one error instead of spinning.
TEST_F(SerialInterfaceTest, HangUpEndsTheWorkerWithOneError) {
    QSignalSpy lost(link.get(), &CommInterface::rxError);
    ASSERT_TRUE(connect());
    link->listen();
    ASSERT_TRUE(link->readerRunning());
    rig->unplug();
    ASSERT_TRUE(waitUntil([&] { return lost.count() >= 1; }));
    ASSERT_TRUE(waitUntil([&] { return !link->readerRunning(); }));
    spinFor(700);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_FALSE(link->write("x"));
}

// Here the hung-up line keeps waking the wait while saying nothing is waiting.
TEST_F(SerialInterfaceTest, QuietHangUpDoesNotSpinTheWorker) {
    ASSERT_TRUE(SerialRig::setQuietHangUp(true));
    QSignalSpy lost(link.get(), &CommInterface::rxError);
    QSignalSpy data(link.get(), &CommInterface::rxData);
    ASSERT_TRUE(connect());
    link->listen();
    rig->unplug();
    const bool ended = waitUntil([&] { return !link->readerRunning(); });
    SerialRig::setQuietHangUp(false);
    ASSERT_TRUE(ended) << "the worker keeps running on a dead line";
    spinFor(100);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(data.count(), 0);
}

TEST_F(SerialInterfaceTest, DisconnectStopsTheWorkerAndEndsTheStream) {
    QSignalSpy done(link.get(), &CommInterface::rxDone);
    QSignalSpy lost(link.get(), &CommInterface::rxError);
    ASSERT_TRUE(connect());
    link->listen();
    QCoro::waitFor(link->disconnect());
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
    EXPECT_FALSE(link->readerRunning());
    EXPECT_FALSE(link->isConnected());
    EXPECT_FALSE(link->write("x"));
    EXPECT_EQ(lost.count(), 0);

    // The same object connects again from a fresh handle.
    ASSERT_TRUE(connect());
    EXPECT_TRUE(link->write("y"));
    ASSERT_TRUE(rig->waitForReceived(1));
    EXPECT_EQ(rig->received(), QByteArray("y"));
}

// The worker is woken when it must stop, and bytes that reached the port
// before the disconnect are delivered ahead of the end of the stream.
TEST_F(SerialInterfaceTest, DisconnectEndsTheWorkerAndKeepsBytesThatArrivedBefore) {
    std::vector<QByteArray> events;  // chunks, then "<done>"
    QObject::connect(link.get(), &CommInterface::rxData,
                     [&](const QByteArray& chunk) { events.push_back(chunk); });
    QObject::connect(link.get(), &CommInterface::rxDone, [&] { events.push_back("<done>"); });
    ASSERT_TRUE(connect());
    const QByteArray sent = "last words before the disconnect";
    ASSERT_TRUE(rig->write(sent));
    // Waiting in the port, not yet read: the worker starts and is stopped at once.
    ASSERT_TRUE(waitUntil([&] { return rig->waitingAtPort() == sent.size(); }));
    link->listen();
    auto disconnecting = link->disconnect();
    EXPECT_FALSE(link->readerRunning()) << "disconnect left the worker running";
    QCoro::waitFor(std::move(disconnecting));
    ASSERT_TRUE(waitUntil([&] { return !events.empty() && events.back() == "<done>"; }));
    QByteArray delivered;
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        delivered += events[i];
    }
    EXPECT_EQ(delivered, sent);
}

// A worker waiting on a quiet port is stopped by disconnect as well, and the
// stream ends once.
TEST_F(SerialInterfaceTest, DisconnectStopsAWorkerWaitingOnAQuietPort) {
    QSignalSpy done(link.get(), &CommInterface::rxDone);
    QSignalSpy data(link.get(), &CommInterface::rxData);
    ASSERT_TRUE(connect());
    link->listen();
    ASSERT_TRUE(rig->write("seen"));
    ASSERT_TRUE(waitUntil([&] { return data.count() == 1; }));
    auto disconnecting = link->disconnect();
    EXPECT_FALSE(link->readerRunning());
    QCoro::waitFor(std::move(disconnecting));
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
    EXPECT_EQ(data.count(), 1);
}

// A device that stops reading fills the line's buffers; the write then gives
// up after the time its bytes need at the baud rate and answers false.
TEST_F(SerialInterfaceTest, WriteToADeviceThatStopsReadingTimesOut) {
    link = std::make_unique<SerialInterface>(SerialSettings(rig->portName(), 1000000));
    ASSERT_TRUE(connect());
    const QByteArray block(4096, 'w');
    int accepted = 0;
    bool refused = false;
    // Far more than any pseudo-terminal buffers; the device reads nothing meanwhile.
    for (int i = 0; i < 4096 && !refused; ++i) {
        refused = !link->write(block);
        accepted += refused ? 0 : 1;
    }
    ASSERT_TRUE(refused) << "every write of " << accepted << " blocks was accepted";
    EXPECT_GT(accepted, 0);
    EXPECT_TRUE(link->isConnected());

    // Once the device reads again the link carries bytes as before.
    const qsizetype before = rig->received().size();
    EXPECT_GT(before, 0);
    ASSERT_TRUE(link->write("after"));
    ASSERT_TRUE(rig->waitForReceived(before + 5));
    EXPECT_TRUE(rig->received().endsWith("after"));
}

// A port that opens but refuses its settings must not stay open behind a failed connect.
TEST_F(SerialInterfaceTest, RefusedSettingsCloseThePortAgain) {
    ASSERT_TRUE(SerialRig::refuseSpeed(B115200));
    const bool connected = connect();
    SerialRig::refuseSpeed(0);
    EXPECT_FALSE(connected);
    EXPECT_FALSE(link->isConnected());
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(rig->openCount(), 0);
    // Nothing keeps it: the next attempt opens and configures it.
    ASSERT_TRUE(connect());
    EXPECT_EQ(rig->openCount(), 1);
    const auto line = rig->lineSettings();
    ASSERT_TRUE(line);
    EXPECT_EQ(cfgetospeed(&*line), speed_t(B115200));
}

TEST_F(SerialInterfaceTest, VanishedPortFailsWithAnError) {
    rig->removeFromSystem();
    EXPECT_FALSE(connect());
    EXPECT_FALSE(link->isConnected());
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(SerialInterfaceTest, UnpluggedDeviceCannotBeOpened) {
    rig->unplug();  // the node behind the name is gone
    EXPECT_FALSE(connect());
    EXPECT_FALSE(link->isConnected());
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_NE(codes.front(), 0);
}

TEST_F(SerialInterfaceTest, PermissionDeniedReportsCode13) {
    ASSERT_EQ(::chmod(rig->slavePath().toLocal8Bit().constData(), 0), 0);
    if (!setFileAccessOverride(false)) {
        GTEST_SKIP() << "cannot drop the file access override of root here, so a port cannot be "
                        "made unreadable";
    }
    const bool connected = connect();
    setFileAccessOverride(true);
    EXPECT_FALSE(connected);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes.front(), 13);
    EXPECT_FALSE(link->isConnected());
}

// ---- Handing reads over to the event loop ----

// Waits on the calling thread without running the event loop, so nothing
// posted to it is taken meanwhile; the worker keeps reading.
template <class Pred>
bool waitWithoutLoop(Pred done, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

QByteArray numberedLine(int i) {
    return "line " + QByteArray::number(i).rightJustified(6, '0') + '\n';
}

// The first read after a quiet spell is posted at once: taking the loop's
// posted calls, without any timer running, delivers it, and reads a quiet
// spell apart are never merged.
TEST_F(SerialInterfaceTest, AReadAfterAQuietSpellIsHandedOverAtOnce) {
    QSignalSpy data(link.get(), &CommInterface::rxData);
    ASSERT_TRUE(connect());
    link->listen();
    for (int i = 0; i < 3; ++i) {
        // A quiet spell: longer than the gap between hand-overs of a stream.
        const auto quietUntil =
            std::chrono::steady_clock::now() + 2 * SerialInterface::kHandOverGap;
        ASSERT_TRUE(
            waitWithoutLoop([&] { return std::chrono::steady_clock::now() >= quietUntil; }));
        const quint64 readsBefore = link->receiveCounts().reads;
        ASSERT_TRUE(rig->write(numberedLine(i)));
        ASSERT_TRUE(waitWithoutLoop([&] { return link->receiveCounts().reads > readsBefore; }));
        QCoreApplication::sendPostedEvents(link.get());
        ASSERT_EQ(data.count(), i + 1) << "read " << i << " was not handed over at once";
        EXPECT_EQ(data.at(i).at(0).toByteArray(), numberedLine(i));
    }
    EXPECT_EQ(link->receiveCounts().handOvers, 3u);
}

// While the loop is busy, every read joins the one wake-up already pending:
// two hundred reads reach the loop as one chunk, complete and in order.
TEST_F(SerialInterfaceTest, ReadsWhileAHandOverIsPendingJoinIt) {
    QSignalSpy data(link.get(), &CommInterface::rxData);
    ASSERT_TRUE(connect());
    link->listen();
    QByteArray sent;
    constexpr int kWrites = 200;
    for (int i = 0; i < kWrites; ++i) {
        const quint64 readsBefore = link->receiveCounts().reads;
        sent += numberedLine(i);
        ASSERT_TRUE(rig->write(numberedLine(i)));
        // Read before the next write, so each write is a read of its own.
        ASSERT_TRUE(waitWithoutLoop([&] { return link->receiveCounts().reads > readsBefore; }));
    }
    EXPECT_GE(link->receiveCounts().reads, quint64(kWrites));
    EXPECT_EQ(link->receiveCounts().handOvers, 1u);
    ASSERT_TRUE(waitUntil([&] { return !data.isEmpty(); }));
    ASSERT_EQ(data.count(), 1);
    EXPECT_EQ(data.at(0).at(0).toByteArray(), sent);
}

// A device streaming many small writes at a loop that takes its time with
// each chunk: every byte arrives once and in order, and far fewer hand-overs
// than reads reach the loop.
TEST_F(SerialInterfaceTest, ManySmallWritesUnderLoadArriveCompleteInOrder) {
    ASSERT_TRUE(connect());
    link->listen();
    constexpr int kLines = 3000;
    QByteArray sent;
    for (int i = 0; i < kLines; ++i) {
        sent += numberedLine(i);
    }
    std::atomic<bool> written{false};
    QByteArray got;
    int chunks = 0;
    // The loop is busy with each chunk until the worker has read a few more
    // times, as a loop that paints or filters meanwhile would be.
    QObject::connect(link.get(), &CommInterface::rxData, [&](const QByteArray& chunk) {
        got += chunk;
        ++chunks;
        const quint64 reads = link->receiveCounts().reads;
        waitWithoutLoop([&] { return written || link->receiveCounts().reads >= reads + 8; });
    });
    const auto begin = std::chrono::steady_clock::now();
    std::thread device([&] {
        // A line every 100 us, as fast as a 4 Mbaud line: the worker reads
        // it as it comes, a few lines a read.
        for (int i = 0; i < kLines; ++i) {
            std::this_thread::sleep_until(begin + i * std::chrono::microseconds(100));
            if (!rig->write(numberedLine(i))) {
                break;
            }
        }
        written = true;
    });
    const bool complete = waitUntil([&] { return got.size() >= sent.size(); }, 30000);
    device.join();
    ASSERT_TRUE(complete) << got.size() << " of " << sent.size() << " bytes";
    EXPECT_EQ(got, sent);
    const auto counts = link->receiveCounts();
    EXPECT_EQ(counts.handOvers, quint64(chunks));
    EXPECT_LT(counts.handOvers * 4, counts.reads)
        << counts.handOvers << " hand-overs for " << counts.reads << " reads";
}

// A device sending line by line, faster than anyone reads: every byte
// arrives once and in order across the hand-overs, and the loop is woken
// about once per gap, not once per line; the read worker too wakes a few
// times per gap, leaving the lines in the driver meanwhile.
TEST_F(SerialInterfaceTest, ATrickleOfLinesIsHandedOverPerGapCompleteAndInOrder) {
    ASSERT_TRUE(connect());
    link->listen();
    constexpr int kLines = 400;
    constexpr auto kEvery = std::chrono::microseconds(2500);  // 400 lines a second
    QByteArray sent;
    for (int i = 0; i < kLines; ++i) {
        sent += numberedLine(i);
    }
    QByteArray got;
    int chunks = 0;
    QObject::connect(link.get(), &CommInterface::rxData, [&](const QByteArray& chunk) {
        got += chunk;
        ++chunks;
    });
    const auto begin = std::chrono::steady_clock::now();
    std::thread device([&] {
        // The device's own pace, one write per line.
        for (int i = 0; i < kLines; ++i) {
            std::this_thread::sleep_until(begin + i * kEvery);
            if (!rig->write(numberedLine(i))) {
                break;
            }
        }
    });
    const bool complete = waitUntil([&] { return got.size() >= sent.size(); }, 20000);
    device.join();
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    ASSERT_TRUE(complete) << got.size() << " of " << sent.size() << " bytes";
    EXPECT_TRUE(got == sent);
    const auto counts = link->receiveCounts();
    EXPECT_EQ(counts.handOvers, quint64(chunks));
    EXPECT_LE(chunks, elapsed / SerialInterface::kHandOverGap + 2)
        << chunks << " hand-overs over "
        << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";
    EXPECT_LT(chunks * 4, kLines);
    EXPECT_LT(counts.reads * 2, quint64(kLines)) << counts.reads << " reads";
}

// Lines that arrive right after a hand-over wait for the gap; when nothing
// more comes, they still reach the loop by themselves, none held back for a
// next read that never comes.
TEST_F(SerialInterfaceTest, TheLastLinesOfAStreamAreNotHeldBack) {
    QSignalSpy data(link.get(), &CommInterface::rxData);
    ASSERT_TRUE(connect());
    link->listen();
    QByteArray sent = numberedLine(0);
    ASSERT_TRUE(rig->write(sent));
    ASSERT_TRUE(waitUntil([&] { return data.count() == 1; }));
    for (int i = 1; i < 50; ++i) {
        sent += numberedLine(i);
        ASSERT_TRUE(rig->write(numberedLine(i)));
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            QByteArray got;
            for (const auto& args : data) {
                got += args.at(0).toByteArray();
            }
            return got == sent;
        },
        2000));
}

// What piles up while the loop stalls is kept whole and taken back in
// pieces of a bounded size, ahead of the end of the stream.
TEST_F(SerialInterfaceTest, ABacklogAfterAStallComesInBoundedPiecesBeforeTheEnd) {
    std::vector<QByteArray> events;  // chunks, then "<done>"
    QObject::connect(link.get(), &CommInterface::rxData,
                     [&](const QByteArray& chunk) { events.push_back(chunk); });
    QObject::connect(link.get(), &CommInterface::rxDone, [&] { events.push_back("<done>"); });
    ASSERT_TRUE(connect());
    link->listen();
    QByteArray sent;
    for (int i = 0; sent.size() < 3 * SerialInterface::kHandOverBytes; ++i) {
        sent += numberedLine(i);
    }
    // The loop does not run while the device sends it all and the worker reads it.
    ASSERT_TRUE(rig->write(sent));
    ASSERT_TRUE(
        waitWithoutLoop([&] { return link->receiveCounts().bytes == quint64(sent.size()); }));
    QCoro::waitFor(link->disconnect());
    ASSERT_TRUE(waitUntil([&] { return !events.empty() && events.back() == "<done>"; }));
    QByteArray delivered;
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        EXPECT_LE(events[i].size(), SerialInterface::kHandOverBytes) << "piece " << i;
        delivered += events[i];
    }
    EXPECT_GE(events.size(), 4u);
    EXPECT_EQ(delivered.size(), sent.size());
    EXPECT_TRUE(delivered == sent);
}

}  // namespace
}  // namespace quillon::test
