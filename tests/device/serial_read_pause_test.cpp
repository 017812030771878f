// Pausing the serial read worker: the device's bytes wait in the port's
// queue, the device is held back once it is full, and resuming delivers
// every byte in order.
#include "support/serial_rig_fixture.h"

#include "device/comm/serial_interface.h"
#include "support/seeded_bytes.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>

namespace quillon::test {
namespace {

// Each test starts with a connected link whose worker is already listening; got gathers every
// chunk since SetUp, across reconnects too.
class SerialReadPause : public ::testing::Test {
protected:
    void SetUp() override {
        QUILLON_REQUIRE_SERIAL_RIG();
        rig = makeRigPort();
        ASSERT_TRUE(rig->error().isEmpty());
        link = std::make_unique<SerialInterface>(SerialSettings(rig->portName(), 115200));
        ASSERT_TRUE(QCoro::waitFor(link->connect([](const std::exception&, const QString&) {})));
        // The handlers are attached before listen, so no early chunk or error goes unrecorded.
        QObject::connect(link.get(), &CommInterface::rxData,
                         [this](const QByteArray& chunk) { got += chunk; });
        QObject::connect(link.get(), &CommInterface::rxError, [this](const QString&) { ++errors; });
        link->listen();
    }
    void TearDown() override {
        // TearDown also runs when SetUp skips or fails early, and link is still null then.
        if (link && link->isConnected()) {
            QCoro::waitFor(link->disconnect());
        }
    }

    std::unique_ptr<SerialRig> rig;
    std::unique_ptr<SerialInterface> link;
    QByteArray got;
    int errors = 0;
};

TEST_F(SerialReadPause, BytesWaitAtThePortUntilResumedThenArriveInOrder) {
    const QByteArray before = seededBytes(3000, 1);
    ASSERT_TRUE(rig->write(before));
    ASSERT_TRUE(waitUntil([&] { return got.size() == before.size(); }));

    link->setReadingPaused(true);
    EXPECT_TRUE(link->isReadingPaused());
    // isReadingPaused answers right after the request, while the worker stops in its own time.
    // Writing before it has paused could let it read bytes that are meant to stay in the port.
    ASSERT_TRUE(waitUntil([&] { return link->readerIsPaused(); }));
    const QByteArray held = seededBytes(2000, 2);
    ASSERT_TRUE(rig->write(held));
    // The port's queue has them, the program has not read them.
    ASSERT_TRUE(waitUntil([&] { return rig->waitingAtPort() == held.size(); }));
    // All 2000 held bytes sit in the port, so got stays at 3000; after the resume it must reach
    // 5000.
    EXPECT_EQ(got.size(), before.size());
    EXPECT_TRUE(link->readerRunning());

    link->setReadingPaused(false);
    ASSERT_TRUE(waitUntil([&] { return got.size() == before.size() + held.size(); }));
    EXPECT_EQ(got, before + held);
    EXPECT_FALSE(link->readerIsPaused());
    EXPECT_EQ(errors, 0);
}

TEST_F(SerialReadPause, AFullPortQueueHoldsTheDeviceBackAndNothingIsLost) {
    link->setReadingPaused(true);
    ASSERT_TRUE(waitUntil([&] { return link->readerIsPaused(); }));
    // 1 << 20 is 1048576 bytes, chosen to exceed what the port's queue takes while nobody reads.
    const QByteArray all = seededBytes(1 << 20, 3);
    qsizetype sent = 0;
    // The device writes what fits until the queue takes no more.
    while (sent < all.size()) {
        // A write may take only part of what is offered, so the next one starts at sent. Zero
        // means the queue is full and ends the loop.
        const qsizetype n = rig->writeSome(QByteArrayView(all).sliced(sent));
        ASSERT_GE(n, 0);
        if (n == 0) {
            break;
        }
        sent += n;
    }
    // Stopping short of the full size shows that the device was really held back; otherwise the
    // resume below would have nothing left to stream.
    EXPECT_LT(sent, all.size());
    EXPECT_TRUE(got.isEmpty());

    // Pausing again changes nothing; resuming lets the rest stream through.
    link->setReadingPaused(true);
    // One resume undoes two pauses: the pause is a state, not a count.
    link->setReadingPaused(false);
    while (sent < all.size()) {
        // Room appears only as the resumed worker drains the queue, so a worker that stayed paused
        // would fail here instead of looping forever.
        ASSERT_TRUE(rig->waitWritable(5000));
        const qsizetype n = rig->writeSome(QByteArrayView(all).sliced(sent));
        ASSERT_GE(n, 0);
        sent += n;
        // Lets the loop deliver chunks between writes, rather than leaving them all to pile up
        // until the wait below.
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return got.size() == all.size(); }, 20000));
    EXPECT_EQ(got, all);
    EXPECT_EQ(errors, 0);
}

TEST_F(SerialReadPause, DisconnectingWhilePausedEndsTheWorkerAndAReconnectReads) {
    link->setReadingPaused(true);
    ASSERT_TRUE(waitUntil([&] { return link->readerIsPaused(); }));
    // A paused worker must still notice the stop, or it would outlive the connection.
    QCoro::waitFor(link->disconnect());
    EXPECT_FALSE(link->readerRunning());

    ASSERT_TRUE(QCoro::waitFor(link->connect([](const std::exception&, const QString&) {})));
    // The pause belongs to the old connection; if it carried over, the new worker would never
    // deliver the bytes below.
    EXPECT_FALSE(link->isReadingPaused());
    // The earlier worker ended with the disconnect, so reading has to be started again.
    link->listen();
    const QByteArray bytes = seededBytes(500, 4);
    ASSERT_TRUE(rig->write(bytes));
    ASSERT_TRUE(waitUntil([&] { return got.endsWith(bytes); }));
}

}  // namespace
}  // namespace quillon::test
