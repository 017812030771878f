/*
 * Runs the connector against a rig that stands in for a serial device and can be unplugged,
 * replugged or removed from the system. Set-up makes the rig first, since the settings need its
 * port name, and applies them without connecting; a test then chooses line endings and reconnect
 * behaviour and connects. Results are read on both sides: the bytes the rig received, and the
 * connector's state, counters, recorded lines and messages. Failures must name the port and the
 * cause, and a lost link may lead to at most one reconnect.
 */
#include "support/connector_fixture.h"
#include "support/serial_rig_fixture.h"

#include "core/logging_notifier.h"
#include "device/comm/serial_interface.h"
#include "provider/serial_port_list_notifier.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace quillon::test {
namespace {

// The connector over the real libserialport on a pseudo-terminal.
class ConnectorOverSerial : public ConnectorFixture {
protected:
    void SetUp() override {
        QUILLON_REQUIRE_SERIAL_RIG();
        rig = makeRigPort();
        ASSERT_TRUE(rig->error().isEmpty());
        apply(serialSettings(rig->portName()));
        ASSERT_TRUE(dynamic_cast<SerialInterface*>(connector()->commInterface().get()));
    }
    // GoogleTest calls this even when set-up stopped early, so the rig may be null. The link is
    // closed here because the rig, a member of this class, is destroyed before the base fixture's
    // members.
    void TearDown() override {
        if (rig) {
            disconnectNow();
        }
    }
    void connectToRig() {
        connectNow();
        ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    }

    std::unique_ptr<SerialRig> rig;
};

TEST_F(ConnectorOverSerial, SendsAndReceivesThroughThePort) {
    commSettings()->txLineEnding(LineEnding::crlf);
    commSettings()->rxLineEnding(LineEnding::cr);
    connectToRig();
    // The string holds A\#B; the escape \# is sent as a plain #, so three characters and CR LF
    // make the five bytes 41 23 42 0d 0a.
    send({QStringLiteral("A\\#B")});
    ASSERT_TRUE(rig->waitForReceived(5));
    EXPECT_EQ(rig->received(), QByteArray("\x41\x23\x42\x0d\x0a"));
    EXPECT_EQ(connector()->txCount(), 5);

    // Five bytes with two line endings. Together with the sent command that makes three recorded
    // lines, and the endings count towards rxCount. The byte e9 is not valid UTF-8 on its own and
    // must come through unchanged.
    ASSERT_TRUE(rig->write("ok\r\xe9\r"));
    ASSERT_TRUE(waitUntil([&] { return responses()->fullCollection().size() == 3; }));
    const RespCollection& lines = responses()->fullCollection();
    EXPECT_EQ(lines.bytesAt(0), QByteArrayView("A#B"));
    EXPECT_TRUE(lines.isCommandAt(0));
    EXPECT_EQ(lines.bytesAt(1), QByteArrayView("ok"));
    EXPECT_EQ(lines.bytesAt(2), QByteArrayView("\xe9"));
    EXPECT_EQ(connector()->rxCount(), 5);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
}

TEST_F(ConnectorOverSerial, ALineSentWhileDisconnectingGoesOutOnTheNextLink) {
    commSettings()->txLineEnding(LineEnding::none);
    connectToRig();
    // The port takes a moment to close; Enter is pressed meanwhile.
    QCoro::Task<> disconnecting = connector()->disconnect();
    ASSERT_EQ(connector()->connectionState(), DeviceConnectionState::disconnecting);
    send({QStringLiteral("two")});
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    ASSERT_TRUE(rig->waitForReceived(3));
    EXPECT_EQ(rig->received(), QByteArray("two"));
    // The older disconnect has to run to its end before the last checks, otherwise they could not
    // show that it spares the new link.
    QCoro::waitFor(std::move(disconnecting));
    // The finished disconnect did not take the new link down.
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    EXPECT_EQ(connector()->txCount(), 3);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
}

// A port that is gone is named, with the cause, in the message and the log;
// Connect stays possible, so the port is used again once it is back.
TEST_F(ConnectorOverSerial, AMissingPortIsNamedWithTheCause) {
    const QString logs = platform.documents->appDir() + QStringLiteral("logs/");
    // Set before connecting, so that the failure is logged in the directory read below.
    registry->read(loggingProvider)->setLoggingFileDirectory(logs);
    // The settings were applied while the port still existed, so the connect finds an interface
    // and fails on the port itself.
    rig->removeFromSystem();
    connectNow();
    const QString expected =
        QStringLiteral("Could not connect to %1: No such file or directory").arg(rig->portName());
    EXPECT_EQ(messages.texts, QStringList{expected});
    EXPECT_TRUE(connector()->commInterface());
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
    // Gives the same message again, not the one for a missing device, because the interface was
    // kept.
    connectNow();
    EXPECT_EQ(messages.texts, (QStringList{expected, expected}));

    QFile log(logs + logFileNameFor(QDate::currentDate()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray entries = log.readAll();
    EXPECT_TRUE(entries.contains(rig->portName().toUtf8() + ": No such file or directory"))
        << entries.toStdString();
}

// The stable names Linux gives adapters (/dev/serial/by-id/...) and any
// other link lead to the port they name, listed or not.
TEST_F(ConnectorOverSerial, ALinkToThePortReachesTheDevice) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("by-id")));
    const QString byId = dir.filePath(QStringLiteral("by-id/usb-Maker_Reader_0042-if00-port0"));
    const QString second = dir.filePath(QStringLiteral("reader"));
    ASSERT_TRUE(QFile::link(rig->portName(), byId));
    ASSERT_TRUE(QFile::link(byId, second));  // a link to the link
    commSettings()->txLineEnding(LineEnding::cr);
    // Grows over both rounds, because the rig keeps what it received earlier: 32 characters and CR
    // make 33 bytes for the first name, and "reader" with CR brings the total to 40.
    QByteArray expected;
    for (const QString& name : {byId, second}) {
        SCOPED_TRACE(name.toStdString());
        apply(serialSettings(name));
        // Confirms that the port list does not know this name, so reaching the device cannot
        // depend on the list.
        EXPECT_FALSE(registry->read(serialPortListProvider)->getPortByName(name));
        connectToRig();
        // The command is the link's own file name, so the received bytes tell the two rounds
        // apart.
        const QByteArray command = QFileInfo(name).fileName().toLatin1();
        send({QString::fromLatin1(command)});
        expected += command + '\r';
        ASSERT_TRUE(rig->waitForReceived(expected.size()));
        EXPECT_EQ(rig->received(), expected);
        disconnectNow();
    }
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
}

TEST_F(ConnectorOverSerial, APathThatIsNoPortSaysWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString dangling = dir.filePath(QStringLiteral("gone"));
    // The target is never created, so the link exists but leads nowhere.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nothing")), dangling));
    struct Case {
        QString port;
        QString reason;
    };
    const Case cases[] = {
        {plain, QStringLiteral("not a serial port (not a character device)")},
        {dangling, QStringLiteral("No such file or directory")},
        // A character device libserialport does not list is tried as a
        // terminal; the message names why that failed.
        {QStringLiteral("/dev/null"), QStringLiteral("not a terminal device (")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port.toStdString());
        // Messages pile up otherwise, and exactly one is expected for each path.
        messages.texts.clear();
        apply(serialSettings(c.port));
        connectNow();
        EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
        ASSERT_EQ(messages.texts.size(), 1);
        // Only the start is compared, since the reason given for /dev/null goes on after its
        // opening bracket with text this test does not fix.
        EXPECT_TRUE(messages.texts.first().startsWith(
            QStringLiteral("Could not connect to %1: %2").arg(c.port, c.reason)))
            << messages.texts.first().toStdString();
    }
}

TEST_F(ConnectorOverSerial, UnplugWithoutAutoReconnectDisconnects) {
    commSettings()->autoReconnect(false);
    connectToRig();
    rig->unplug();
    // Nothing is sent here, so the loss has to be noticed by the connector without a failing
    // write.
    ASSERT_TRUE(waitUntil(
        [&] { return connector()->connectionState() == DeviceConnectionState::disconnected; }));
    EXPECT_EQ(messages.texts, QStringList{"Device disconnected..."});
    EXPECT_FALSE(connector()->connectedSince());
}

TEST_F(ConnectorOverSerial, UnplugWithAutoReconnectTriesOnceAfterTheDelay) {
    commSettings()->autoReconnect(true);
    commSettings()->reconnectTimeout(1000);
    connectToRig();
    // Counting starts after the first connect, so the counter holds reconnects alone. It is a
    // pointer because the value goes on changing while the event loop runs.
    int* connecting = countState(DeviceConnectionState::connecting);
    rig->unplug();
    ASSERT_TRUE(waitUntil([&] { return messages.texts.size() == 1; }));
    EXPECT_EQ(messages.texts, QStringList{"Connection lost - Trying to reconnect..."});
    // The port returns while the delay is still running, so the one attempt finds it.
    ASSERT_TRUE(rig->replug());
    // Half of the 1000 set above; an attempt seen by now would have ignored the delay.
    spinFor(500);
    EXPECT_EQ(*connecting, 0) << "reconnected before the delay";
    ASSERT_TRUE(waitUntil(
        [&] { return connector()->connectionState() == DeviceConnectionState::connected; }));
    EXPECT_EQ(*connecting, 1);
    send({QStringLiteral("again")});
    ASSERT_TRUE(rig->waitForReceived(5));
    // No line ending is chosen in this test, so whatever follows the five letters is left open.
    EXPECT_TRUE(rig->received().startsWith("again"));
    EXPECT_EQ(messages.texts.size(), 1);
}

TEST_F(ConnectorOverSerial, AFailedReconnectIsNotRetried) {
    commSettings()->autoReconnect(true);
    commSettings()->reconnectTimeout(100);
    connectToRig();
    int* connecting = countState(DeviceConnectionState::connecting);
    rig->unplug();
    // The text stops before the cause, which this test leaves open.
    const QString failed = QStringLiteral("Could not connect to %1: ").arg(rig->portName());
    const auto failures = [&] {
        return std::count_if(messages.texts.cbegin(), messages.texts.cend(),
                             [&](const QString& text) { return text.startsWith(failed); });
    };
    ASSERT_TRUE(waitUntil([&] { return failures() == 1; }));
    // Six times the delay of 100, long enough for a second attempt to show up if one were
    // scheduled.
    spinFor(600);
    EXPECT_EQ(*connecting, 1);
    ASSERT_EQ(messages.texts.size(), 2) << messages.texts.join('|').toStdString();
    EXPECT_EQ(messages.texts.first(), QStringLiteral("Connection lost - Trying to reconnect..."));
    EXPECT_TRUE(messages.texts.last().startsWith(failed)) << messages.texts.last().toStdString();
}

TEST_F(ConnectorOverSerial, EveryLineAfterAFailedWriteSaysSoButDisconnectsOnce) {
    commSettings()->autoReconnect(false);
    connectToRig();
    int* disconnecting = countState(DeviceConnectionState::disconnecting);
    rig->unplug();
    // Each of the three lines reports its own failure, but the first one already takes the link
    // down, so the disconnecting state is entered once. Failed lines are neither counted nor
    // recorded.
    send({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    EXPECT_EQ(messages.count("Cannot send command - device disconnected..."), 3);
    EXPECT_EQ(*disconnecting, 1);
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
    EXPECT_EQ(connector()->txCount(), 0);
    EXPECT_EQ(responses()->fullCollection().size(), 0);
}

TEST_F(ConnectorOverSerial, PermissionDeniedIsExplainedAndDropsTheInterface) {
    // Mode 0 alone does not stop root, which may open files whatever their mode. That right is
    // dropped for the connect, and the test is skipped where this cannot be done.
    ASSERT_EQ(::chmod(rig->slavePath().toLocal8Bit().constData(), 0), 0);
    if (!setFileAccessOverride(false)) {
        GTEST_SKIP() << "cannot drop the file access override of root here, so a port cannot be "
                        "made unreadable";
    }
    const QString logs = platform.documents->appDir() + QStringLiteral("logs/");
    registry->read(loggingProvider)->setLoggingFileDirectory(logs);
    connectNow();
    // Given back straight after the connect, before the checks and the reading of the log.
    setFileAccessOverride(true);
    // Two messages in this order: the error handler explains the missing group, then the connect
    // reports its failure.
    EXPECT_EQ(
        messages.texts,
        (QStringList{
            "Permission denied: User must be part of the dialout group",
            QStringLiteral("Could not connect to %1: Permission denied").arg(rig->portName())}));
    // Unlike a missing port, a refused one costs the connector its interface.
    EXPECT_FALSE(connector()->commInterface());
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);

    // The log names the cause and the group that grants serial ports.
    QFile log(logs + logFileNameFor(QDate::currentDate()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> entries = log.readAll().split('\n');
    // Looks for one log line that holds all three parts; the cause is matched without regard to
    // case.
    const auto explained = std::find_if(entries.begin(), entries.end(), [](const QByteArray& e) {
        return e.contains("error") && e.toLower().contains("permission denied") &&
               e.contains("dialout");
    });
    EXPECT_NE(explained, entries.end()) << entries.join('\n').toStdString();
}

}  // namespace
}  // namespace quillon::test
