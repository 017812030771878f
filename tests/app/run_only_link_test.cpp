/*
 * Checks that a link set for the current run reaches the status bar and the connection dialog,
 * while the settings file stays as it was until the dialog is saved. Each test passes settings to
 * the connector held by the fixture's registry, then builds the real widgets on that same
 * registry, so the connector is the state they share. The link is set before the widgets are
 * created, and the file is read back from disk to see whether anything was written.
 */
#include "pages/icon_bar/dialog_fixture.h"

#include "core/file_io.h"
#include "pages/icon_bar/connection_popup.h"
#include "pages/status_bar/status_bar.h"
#include "provider/device_connector.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

const QByteArray kSaved = R"({"connType":0,"ipAddr":"10.0.0.9","ipPort":23,)"
                          R"("serialPort":null,"baudrate":115200})";

// A link given on the command line, in a real frame: shown like a saved one,
// saved only by the dialog.
class RunOnlyLinkTest : public DialogFixture {
protected:
    DeviceConnector* connector() { return registry().read(connectionProvider); }
    QString storedPath() { return appDir() + QStringLiteral("connection_settings.json"); }
    QByteArray stored() {
        QFile f(storedPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The result of writeFileAtomic() tests true on failure, hence ASSERT_FALSE.
    void seedSaved() { ASSERT_FALSE(writeFileAtomic(storedPath(), kSaved)); }
    // The connection type keeps its default, which the first test relies on being TCP.
    static ConnectionSettings tcp(const QString& host, int port) {
        ConnectionSettings settings;
        settings.ipAddr = host;
        settings.ipPort = port;
        return settings;
    }
};

TEST_F(RunOnlyLinkTest, TheStatusBarAndTheDialogShowItWhileTheSavedFileStaysAsItWas) {
    seedSaved();
    // waitFor() runs the event loop until the task ends, so the link is in place before the next
    // step.
    ASSERT_TRUE(QCoro::waitFor(connector()->useForThisRun(tcp("127.0.0.1", 4001))));
    // The saved settings loaded afterwards (a slow start) must not replace it.
    QCoro::waitFor(connector()->loadConnectionSettings());
    ASSERT_NE(connector()->connectionSettings(), nullptr);
    EXPECT_EQ(*connector()->connectionSettings(), tcp("127.0.0.1", 4001));

    StatusBar statusBar(registry());
    statusBar.show();
    StatusBar* bar = &statusBar;
    EXPECT_TRUE(waitUntil([&] { return bar->targetText() == QStringLiteral("127.0.0.1:4001"); }))
        << bar->targetText().toStdString();

    ConnectionPopup* popup = openContent(new ConnectionPopup(registry()));
    EXPECT_TRUE(popup->tcpChoice()->isChecked());
    EXPECT_EQ(popup->addressField()->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(popup->portField()->text(), QStringLiteral("4001"));
    EXPECT_EQ(stored(), kSaved);

    // Saving the dialog is the user's choice to keep it.
    QTest::mouseClick(popup->saveButton(), Qt::LeftButton);
    // The click does not guarantee that the file is already written, so the test waits for its
    // bytes to change before parsing it.
    ASSERT_TRUE(waitUntil([&] { return stored() != kSaved; })) << stored().toStdString();
    const auto json = readJsonFile(storedPath());
    ASSERT_TRUE(json);
    const ConnectionSettings saved = ConnectionSettings::fromJson(*json);
    EXPECT_EQ(saved.connType, ConnectionType::tcp);
    EXPECT_EQ(saved.ipAddr, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(saved.ipPort, 4001);
}

TEST_F(RunOnlyLinkTest, ASerialLinkIsShownWithItsRateAndNotWritten) {
    ConnectionSettings serial;
    serial.connType = ConnectionType::serial;
    serial.serialPort = QStringLiteral("/dev/ttyQUILLONTEST");
    serial.baudrate = 9600;
    // No saved file is seeded in this test, so the last check can tell that none was created.
    QCoro::waitFor(connector()->useForThisRun(serial));
    EXPECT_EQ(*connector()->connectionSettings(), serial);
    StatusBar statusBar(registry());
    statusBar.show();
    StatusBar* bar = &statusBar;
    EXPECT_TRUE(waitUntil([&] { return bar->targetText() == serial.serialPort; }))
        << bar->targetText().toStdString();
    ConnectionPopup* popup = openContent(new ConnectionPopup(registry()));
    EXPECT_TRUE(popup->serialChoice()->isChecked());
    // The port itself is offered only when it is present; the rate is kept.
    EXPECT_EQ(popup->settings().baudrate, 9600);
    EXPECT_FALSE(QFile::exists(storedPath()));
}

}  // namespace
}  // namespace quillon::test
