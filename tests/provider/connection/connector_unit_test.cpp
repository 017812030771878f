/*
 * Covers what the connector does without a working link: loading its settings file when it is
 * created, rewriting that file, taking new settings, and reporting when there is nothing to
 * connect to. The load cases write a file first, then create the connector and compare the file,
 * the settings in memory and the interface built from them. The remaining tests apply settings or
 * call the error handler directly, so none of them needs a peer or a port.
 */
#include "support/connector_fixture.h"

#include "core/file_io.h"
#include "device/comm/serial_port_error.h"
#include "device/comm/tcp_interface.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

class ConnectorWithoutLink : public ConnectorFixture {};

// One row of the load table. Keeping the settings and building an interface are separate
// expectations because they can differ: TCP settings without a port are kept, yet give no
// interface.
struct LoadCase {
    // Becomes part of the test name, so it must be unique and made of letters, digits or
    // underscores, as GoogleTest requires.
    const char* name;
    const char* file;       // nullptr: no file at all
    const char* rewritten;  // the file afterwards; nullptr: left as it was
    bool keepsSettings;
    bool buildsInterface;
};

class ConnectorLoad : public ConnectorFixture, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ConnectorLoad, LoadsAtCreationAndRewritesCanonically) {
    const LoadCase& c = GetParam();
    if (c.file) {
        // The file has to be in place before connector() is first called, because the load starts
        // with creation.
        ASSERT_FALSE(writeFileAtomic(settingsPath(), QByteArray(c.file)));
    }
    DeviceConnector* holder = connector();  // creation starts the load
    // The load runs on after creation, so the rewrite is polled for, with the file opened anew
    // each time. Where no rewrite is expected the condition holds at once.
    ASSERT_TRUE(waitUntil([&] {
        QFile file(settingsPath());
        return !c.rewritten || (file.open(QIODevice::ReadOnly) && file.readAll() == c.rewritten);
    })) << "file: "
        << QFile(settingsPath()).exists();
    if (!c.rewritten) {
        // That nothing gets written cannot be waited for, so the event loop runs for a while
        // before the file is compared with what was put there.
        spinFor(50);
        if (c.file) {
            QFile file(settingsPath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray(c.file));
        } else {
            EXPECT_FALSE(QFile::exists(settingsPath()));
        }
    }
    EXPECT_EQ(holder->connectionSettings() != nullptr, c.keepsSettings);
    EXPECT_EQ(holder->commInterface() != nullptr, c.buildsInterface);
    // Loading neither connects nor shows a message, even for a file that cannot be used.
    EXPECT_EQ(holder->connectionState(), DeviceConnectionState::disconnected);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
}

// A rewritten file has its keys in one fixed order, null for absent values and no unknown keys:
// the first TCP case loses "x" and gains "serialPort":null. Rewriting does not follow from keeping
// the settings. Serial without a port is rewritten but not kept, while TCP without a port is kept
// but its file stays as it was. An unknown type, a missing baud rate and text that is not JSON
// leave the file alone and give no settings.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectorLoad,
    ::testing::Values(
        LoadCase{"noFile", nullptr, nullptr, false, false},
        LoadCase{
            "tcpRewrittenInKeyOrder",
            R"({ "baudrate": 115200, "ipPort": 4001, "connType": 0, "ipAddr": "127.0.0.1", "x": 1 })",
            R"({"connType":0,"ipAddr":"127.0.0.1","ipPort":4001,"serialPort":null,"baudrate":115200})",
            true, true},
        LoadCase{"serialWithoutPortStillRewritten", R"({"connType":1,"baudrate":9600})",
                 R"({"connType":1,"ipAddr":null,"ipPort":null,"serialPort":null,"baudrate":9600})",
                 false, false},
        // A port the scan does not list still gets its link: a link such as
        // /dev/serial/by-id/... is never listed, and connecting says why a
        // port that is really missing fails.
        LoadCase{
            "serialPortNotPresent",
            R"({"connType":1,"serialPort":"/dev/ttyQLnowhere","baudrate":19200})",
            R"({"connType":1,"ipAddr":null,"ipPort":null,"serialPort":"/dev/ttyQLnowhere","baudrate":19200})",
            true, true},
        LoadCase{"tcpWithoutPortKeptNotSaved",
                 R"({"connType":0,"ipAddr":"10.1.1.1","baudrate":9600})", nullptr, true, false},
        LoadCase{"invalidTypeLeftAlone", R"({"connType":2,"baudrate":9600})", nullptr, false,
                 false},
        LoadCase{"missingBaudrateLeftAlone", R"({"connType":0,"ipAddr":"a","ipPort":1})", nullptr,
                 false, false},
        LoadCase{"notJsonLeftAlone", "connType=1", nullptr, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectorWithoutLink, SettingsWithoutPortNameKeepThePreviousInterfaceButAreSaved) {
    apply(tcpSettings(4001));
    const auto previous = connector()->commInterface();
    ASSERT_TRUE(previous);
    // The null string only fills the argument; the reset then empties the optional, which is what
    // the file shows as null.
    auto incomplete = std::make_shared<ConnectionSettings>(serialSettings(QString(), 9600));
    incomplete->serialPort.reset();
    EXPECT_TRUE(QCoro::waitFor(connector()->setConnectionSettings(incomplete)));
    EXPECT_EQ(connector()->commInterface(), previous);
    // Memory and file part ways here: the connector goes on with the TCP settings and their
    // interface, while the file already holds the incomplete serial ones.
    EXPECT_EQ(connector()->connectionSettings()->connType, ConnectionType::tcp);
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        file.readAll(),
        QByteArray(
            R"({"connType":1,"ipAddr":null,"ipPort":null,"serialPort":null,"baudrate":9600})"));
}

TEST_F(ConnectorWithoutLink, KeepsTheCallersRecordItself) {
    auto settings = std::make_shared<ConnectionSettings>(tcpSettings(4001));
    QCoro::waitFor(connector()->setConnectionSettings(settings, false));
    // Compares the shared pointers, not the values, so the connector must hold the very object it
    // was given and not an equal copy.
    EXPECT_EQ(connector()->connectionSettings(), settings);
    EXPECT_TRUE(dynamic_cast<TcpInterface*>(connector()->commInterface().get()));
}

TEST_F(ConnectorWithoutLink, ConnectWithoutInterfaceSaysSoAndStaysPut) {
    QSignalSpy changed(connector(), &Notifier::changed);
    connectNow();
    EXPECT_EQ(messages.texts, QStringList{"Cannot connect to device. No device is configured"});
    EXPECT_EQ(messages.kinds.front(), MessageKind::error);
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::disconnected);
    // The attempt ends before the state leaves disconnected, so listeners have nothing to be told.
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ConnectorWithoutLink, SendWithoutInterfaceSendsNothing) {
    send({QStringLiteral("ver")});
    EXPECT_EQ(messages.texts, QStringList{"Cannot send command - no device configured..."});
    // A line that could not be sent is neither counted nor added to the responses as a command.
    EXPECT_EQ(connector()->txCount(), 0);
    EXPECT_EQ(responses()->fullCollection().size(), 0);
}

TEST_F(ConnectorWithoutLink, PermissionDeniedDropsTheInterfaceWithoutNotifying) {
    apply(tcpSettings(4001));
    QSignalSpy changed(connector(), &Notifier::changed);
    // Calling the handler directly needs no real port. The interface here is a TCP one, so it is
    // the error that decides on dropping it, not the kind of link.
    connector()->_onConnectionError(SerialPortError(13, QStringLiteral("Permission denied")),
                                    QStringLiteral("test"));
    EXPECT_FALSE(connector()->commInterface());
    EXPECT_EQ(messages.texts,
              QStringList{"Permission denied: User must be part of the dialout group"});
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ConnectorWithoutLink, OtherConnectionErrorsAreLeftToTheConnect) {
    apply(tcpSettings(4001));
    // A serial error with another code and a plain link error both leave the interface in place
    // and show nothing, so a later connect can still use it.
    connector()->_onConnectionError(SerialPortError(16, QStringLiteral("Device or resource busy")),
                                    QStringLiteral("test"));
    connector()->_onConnectionError(LinkError(QStringLiteral("Connection refused")),
                                    QStringLiteral("test"));
    EXPECT_TRUE(connector()->commInterface());
    EXPECT_TRUE(messages.texts.isEmpty());
}

// An action is offered in the two settled states and withheld while a connect or disconnect is
// under way, so the button cannot start a second one in between.
TEST_F(ConnectorWithoutLink, PossibleActionFollowsTheState) {
    DeviceConnector& holder = *connector();
    EXPECT_TRUE(getPossibleAction(DeviceConnectionState::connected, holder));
    EXPECT_FALSE(getPossibleAction(DeviceConnectionState::connecting, holder));
    EXPECT_FALSE(getPossibleAction(DeviceConnectionState::disconnecting, holder));
    // Disconnected offers connect: with nothing configured it says so.
    auto action = getPossibleAction(DeviceConnectionState::disconnected, holder);
    ASSERT_TRUE(action);
    // The action returns a task, which has to be waited for before its message can be checked.
    QCoro::waitFor(action());
    EXPECT_EQ(messages.texts, QStringList{"Cannot connect to device. No device is configured"});
    EXPECT_EQ(toString(DeviceConnectionState::disconnecting),
              QStringLiteral("DeviceConnectionState.disconnecting"));
    // Pins the numeric value as well as the text form, so reordering the enumerators fails here.
    EXPECT_EQ(int(DeviceConnectionState::disconnected), 3);
}

}  // namespace
}  // namespace quillon::test
