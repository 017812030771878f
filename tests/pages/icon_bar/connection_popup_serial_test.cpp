#include "dialog_fixture.h"

#include "core/file_io.h"
#include "pages/icon_bar/connection_popup.h"
#include "provider/device_connector.h"
#include "provider/serial_port_list_notifier.h"
#include "support/serial_rig_fixture.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

QStringList sorted(QStringList names) {
    names.sort();
    return names;
}

// The serial rows against the rig's ports: the rig's private port list starts
// empty, so every port the dialog sees is one the test made.
class ConnectionPopupSerial : public DialogFixture {
protected:
    DeviceConnector* connector() { return registry().read(connectionProvider); }
    ConnectionPopup* open() { return openContent(new ConnectionPopup(registry())); }
    void applyTcpRemembering(const QString& serialPort) {
        ConnectionSettings settings;
        settings.ipAddr = QStringLiteral("10.0.0.5");
        settings.ipPort = 4001;
        settings.serialPort = serialPort;
        QCoro::waitFor(connector()->setConnectionSettings(
            std::make_shared<ConnectionSettings>(settings), /*saveSettings=*/false));
    }
};

TEST_F(ConnectionPopupSerial, WithoutPortsTheRowSaysSoAndSavingStillWorks) {
    QUILLON_REQUIRE_SERIAL_RIG();
    ConnectionPopup* popup = open();
    QTest::mouseClick(popup->serialChoice(), Qt::LeftButton);
    EXPECT_TRUE(popup->serialChoice()->isChecked());
    EXPECT_FALSE(popup->addressField()->isVisible());
    EXPECT_TRUE(popup->noPortLabel()->isVisible());
    EXPECT_EQ(popup->noPortLabel()->text(), QStringLiteral("no serial port"));
    EXPECT_FALSE(popup->portBox()->isVisible());
    EXPECT_TRUE(popup->scanButton()->isVisible());
    QTest::mouseClick(popup->saveButton(), Qt::LeftButton);
    EXPECT_EQ(openDialog(), nullptr);
    // The connector keeps no link without a port but stores what was saved.
    EXPECT_EQ(connector()->commInterface(), nullptr);
    const QString path = appDir() + QStringLiteral("connection_settings.json");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path); }));
    const auto file = readJsonFile(path);
    EXPECT_EQ((*file)["connType"], 1);
    EXPECT_TRUE((*file)["serialPort"].is_null());
    EXPECT_EQ((*file)["baudrate"], 115200);
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(ConnectionPopupSerial, ChoosingSerialRescansAndPicksTheStoredPortElseTheLastListed) {
    QUILLON_REQUIRE_SERIAL_RIG();
    auto first = makeRigPort();
    // Made after the list was last scanned: only a rescan finds it.
    registry().read(serialPortListProvider);
    auto second = makeRigPort();
    applyTcpRemembering(first->portName());

    ConnectionPopup* popup = open();
    QTest::mouseClick(popup->serialChoice(), Qt::LeftButton);
    // In the system's listing order, whatever that is.
    EXPECT_EQ(sorted(itemsOf(popup->portBox())), sorted({first->portName(), second->portName()}));
    EXPECT_EQ(popup->portBox()->currentText(), first->portName());
    EXPECT_EQ(popup->settings().serialPort, first->portName());

    // The stored port gone: a scan falls back to the last one listed.
    first->removeFromSystem();
    QTest::mouseClick(popup->scanButton(), Qt::LeftButton);
    EXPECT_EQ(itemsOf(popup->portBox()), QStringList{second->portName()});
    EXPECT_EQ(popup->portBox()->currentText(), second->portName());
    EXPECT_EQ(popup->settings().serialPort, second->portName());

    // A new port shows after a scan; the chosen one stays chosen while present.
    auto third = makeRigPort();
    QTest::mouseClick(popup->scanButton(), Qt::LeftButton);
    EXPECT_EQ(sorted(itemsOf(popup->portBox())), sorted({second->portName(), third->portName()}));
    EXPECT_EQ(popup->portBox()->currentText(), second->portName());
    choose(popup->portBox(), third->portName());
    EXPECT_EQ(popup->settings().serialPort, third->portName());
    choose(popup->portBox(), second->portName());
    EXPECT_EQ(popup->settings().serialPort, second->portName());

    // Going back to TCP keeps the form as it was.
    QTest::mouseClick(popup->tcpChoice(), Qt::LeftButton);
    EXPECT_EQ(popup->addressField()->text(), QStringLiteral("10.0.0.5"));
    QTest::mouseClick(popup->serialChoice(), Qt::LeftButton);
    EXPECT_EQ(popup->portBox()->currentText(), second->portName());
    QTest::keyClick(popup->portBox(), Qt::Key_Return);
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_EQ(connector()->connectionSettings()->serialPort, second->portName());
    EXPECT_NE(connector()->commInterface(), nullptr);
}

// A port stored by a link the scan does not list (/dev/serial/by-id/...) is
// kept and shown after the listed ones while the link is there.
TEST_F(ConnectionPopupSerial, AStoredLinkToAPortIsKeptAndOffered) {
    QUILLON_REQUIRE_SERIAL_RIG();
    auto listed = makeRigPort();
    auto linked = makeRigPort();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString byId = dir.filePath(QStringLiteral("usb-Maker_Reader_0042-if00-port0"));
    ASSERT_TRUE(QFile::link(linked->portName(), byId));
    applyTcpRemembering(byId);

    ConnectionPopup* popup = open();
    QTest::mouseClick(popup->serialChoice(), Qt::LeftButton);
    const QStringList items = itemsOf(popup->portBox());
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.last(), byId);
    EXPECT_EQ(items.count(byId), 1);
    EXPECT_EQ(popup->portBox()->currentText(), byId);
    EXPECT_EQ(popup->settings().serialPort, byId);
    // A rescan keeps it; choosing a listed port and back works both ways.
    QTest::mouseClick(popup->scanButton(), Qt::LeftButton);
    EXPECT_EQ(popup->portBox()->currentText(), byId);
    choose(popup->portBox(), listed->portName());
    EXPECT_EQ(popup->settings().serialPort, listed->portName());
    choose(popup->portBox(), byId);
    EXPECT_EQ(popup->settings().serialPort, byId);
    QTest::mouseClick(popup->saveButton(), Qt::LeftButton);
    EXPECT_EQ(openDialog(), nullptr);
    ASSERT_TRUE(waitUntil([&] {
        const auto& applied = connector()->connectionSettings();
        return applied && applied->serialPort == byId;
    }));

    // The link gone, the dialog falls back to the last port listed.
    ASSERT_TRUE(QFile::remove(byId));
    popup = open();
    EXPECT_FALSE(itemsOf(popup->portBox()).contains(byId));
    EXPECT_NE(popup->settings().serialPort, byId);
    popup->closeDialog();
}

}  // namespace
}  // namespace quillon::test
