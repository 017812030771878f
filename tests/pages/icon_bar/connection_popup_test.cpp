/*
 * Exercises the connection settings dialog, mainly its TCP form, by typing, clicking and pressing
 * keys as a user would. Edits go into a copy held by the popup, readable through settings(), and
 * reach the DeviceConnector only when a save passes validation. A successful save closes the
 * dialog, so a null openDialog() marks success, while a refused save leaves it open, records a
 * message and shows the reason at the field. Tests that start from existing settings hand them to
 * the connector first and then open the popup.
 */
#include "dialog_fixture.h"

#include "core/file_io.h"
#include "device/comm/tcp_interface.h"
#include "pages/icon_bar/connection_popup.h"
#include "provider/device_connector.h"
#include "support/tcp_peer.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

// The general message of a refused save, the same for an empty and a malformed address; the
// message at the field tells the two apart.
const QString kInvalid = QStringLiteral("Can not save because IP address or URL is invalid");

class ConnectionPopupTest : public DialogFixture {
protected:
    DeviceConnector* connector() { return registry().read(connectionProvider); }
    // Gives the connector settings for the popup to start from. The call is a coroutine, so
    // waitFor runs it to its end before the test goes on. Saving is off, so a settings file found
    // later can only come from the dialog.
    void apply(const ConnectionSettings& settings) {
        QCoro::waitFor(connector()->setConnectionSettings(
            std::make_shared<ConnectionSettings>(settings), /*saveSettings=*/false));
    }
    ConnectionPopup* open() { return openContent(new ConnectionPopup(registry())); }
    // Replaces the text by key events instead of setText, so the field judges each character as it
    // does for a user. An empty text just clears the field, because keyClicks then sends nothing.
    static void typeInto(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    // Has no value until the file can be read, which lets tests both poll for a save and prove
    // that none took place.
    std::optional<nlohmann::json> storedFile() {
        return readJsonFile(appDir() + QStringLiteral("connection_settings.json"));
    }
};

TEST_F(ConnectionPopupTest, WithNothingStoredItShowsAnEmptyTcpFormAndRefusesToSave) {
    ConnectionPopup* popup = open();
    EXPECT_EQ(popup->titleLabel()->text(), QStringLiteral("Connection Settings"));
    EXPECT_TRUE(popup->tcpChoice()->isChecked());
    EXPECT_FALSE(popup->serialChoice()->isChecked());
    EXPECT_TRUE(popup->addressField()->isVisible());
    EXPECT_TRUE(popup->portField()->isVisible());
    EXPECT_EQ(popup->addressField()->text(), QString());
    EXPECT_EQ(popup->portField()->text(), QString());
    EXPECT_EQ(popup->addressField()->placeholderText(),
              QStringLiteral("Please enter an IP address or URL"));
    EXPECT_EQ(popup->portField()->placeholderText(), QStringLiteral("Please enter a port"));
    // No message before the user saves.
    EXPECT_FALSE(popup->addressMessage()->isVisible());
    EXPECT_FALSE(popup->portMessage()->isVisible());

    QTest::mouseClick(popup->saveButton(), Qt::LeftButton);
    // One general message covers both empty fields; the messages checked below name what each of
    // them lacks.
    EXPECT_EQ(messages.texts, QStringList{kInvalid});
    EXPECT_TRUE(openDialog() && openDialog()->isOpen());
    EXPECT_TRUE(popup->addressMessage()->isVisible());
    EXPECT_EQ(popup->addressMessage()->text(), QStringLiteral("Please enter an IP address or URL"));
    EXPECT_TRUE(popup->portMessage()->isVisible());
    EXPECT_EQ(popup->portMessage()->text(), QStringLiteral("Please enter a port"));
    // A refused save leaves the connector as it was, here without settings at all, and writes no
    // file.
    EXPECT_EQ(connector()->connectionSettings(), nullptr);
    EXPECT_FALSE(storedFile());
}

// The messages a failed save shows must be seen: the card grows to hold
// them, and where the window is too small for that it scrolls them into
// view, the first one above all.
TEST_F(ConnectionPopupTest, AfterAFailedSaveEachFieldMessageLiesInTheVisiblePartOfTheCard) {
    for (const QSize size : {QSize(1280, 720), QSize(400, 400)}) {
        SCOPED_TRACE(size.width());
        frame.resize(size);
        // A resize may take effect later, and the dialog should be laid out for the final size.
        ASSERT_TRUE(waitUntil([&] { return frame.size() == size; }));
        ConnectionPopup* popup = open();
        auto* scroll = popup->findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
        ASSERT_NE(scroll, nullptr);
        // Waits for a real layout, since the field height read next is the reference for the
        // squeeze check.
        ASSERT_TRUE(waitUntil([&] { return popup->isVisible() && popup->height() > 100; }));
        const int fieldHeight = popup->portField()->height();
        QTest::mouseClick(popup->saveButton(), Qt::LeftButton);
        // Seen whole, not squeezed in among squeezed fields.
        auto shown = [&](QWidget* message) {
            // Both rectangles are converted to popup coordinates, so the message can be compared
            // with the part of the body that the scroll area currently shows.
            const QRect where(message->mapTo(popup, QPoint(0, 0)), message->size());
            const QRect visible(scroll->viewport()->mapTo(popup, QPoint(0, 0)),
                                scroll->viewport()->size());
            // A message counts as shown only if it lies wholly in the viewport and is at least one
            // text line high, the port field has kept its height, and the card still fits in the
            // frame.
            return message->isVisible() && visible.contains(where) &&
                   message->height() >= message->fontMetrics().height() &&
                   popup->portField()->height() == fieldHeight && popup->rect().contains(where) &&
                   frame.rect().contains(QRect(popup->mapTo(&frame, QPoint(0, 0)), popup->size()));
        };
        // Polls because growing and scrolling may settle after the click. Both messages must hold
        // in the same poll, so showing them one after the other is not enough.
        EXPECT_TRUE(waitUntil([&] {
            return shown(popup->addressMessage()) && shown(popup->portMessage());
        })) << "card "
            << popup->height() << " body " << scroll->viewport()->height();
        // With the variable set to a folder, a picture is saved for each size, such as
        // connection_messages_400.png; unset or empty, nothing is written.
        const QString folder = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            frame.grab().save(folder +
                              QStringLiteral("/connection_messages_%1.png").arg(size.width()));
        }
        openDialog()->closeDialog();
        // The next pass opens its own dialog, and openDialog() must not find this one.
        ASSERT_TRUE(waitUntil([&] { return openDialog() == nullptr; }));
    }
}

TEST_F(ConnectionPopupTest, PortFieldUndoesEditsThePortPatternRefuses) {
    struct Case {
        const char* typed;
        const char* shown;
    };
    // The pattern judges the text, not only the number. In 65536 the last digit would pass 65535,
    // so 6553 stays. 06666 loses its fifth digit although 6666 is in range, yet 00123 is kept
    // whole. A refused letter or minus sign is dropped without ending the input, so 4a0b01 becomes
    // 4001.
    const Case cases[] = {
        {"a", ""},         {"123456", "12345"}, {"65536", "6553"},  {"00123", "00123"},
        {"06666", "0666"}, {"65535", "65535"},  {"4a0b01", "4001"}, {"-80", "80"},
    };
    ConnectionPopup* popup = open();
    for (const Case& c : cases) {
        typeInto(popup->portField(), QString::fromLatin1(c.typed));
        EXPECT_EQ(popup->portField()->text(), QString::fromLatin1(c.shown)) << c.typed;
        const QString shown = QString::fromLatin1(c.shown);
        // The copy follows each edit: an empty field means no port, not 0, and leading zeros
        // vanish in the number, so 00123 gives 123.
        EXPECT_EQ(popup->settings().ipPort,
                  shown.isEmpty() ? std::nullopt : std::optional<int>(shown.toInt()))
            << c.typed;
    }
}

TEST_F(ConnectionPopupTest, AddressValidationOnSave) {
    const QString invalid = QStringLiteral("Please enter a valid IP address or URL");
    struct Case {
        const char* address;
        bool saved;
    };
    // The refused ones include an address with three parts, one with a part above 255, an unclosed
    // bracket and a port above 65535 within the address. The last is refused even though the port
    // field itself holds a valid 4001.
    const Case cases[] = {
        {"abc", false},
        {"MYHOST", false},
        {"10.0.0", false},
        {"192.168.1.300", false},
        {"192.168.1.10", true},
        {"localhost", true},
        {"http://reader.local:4001/x", true},
        {"::1", true},
        {"[::1]", true},
        {"[::1", false},
        {"reader.local:99999", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The recorder lives through the whole loop, so a message from an earlier case would spoil
        // this one.
        messages.texts.clear();
        ConnectionPopup* popup = open();
        // After a saved case the dialog opens with that address filled in, so the text has to be
        // replaced, not added to.
        typeInto(popup->addressField(), QString::fromLatin1(c.address));
        typeInto(popup->portField(), QStringLiteral("4001"));
        QTest::mouseClick(popup->saveButton(), Qt::LeftButton);
        if (c.saved) {
            EXPECT_EQ(openDialog(), nullptr);
            EXPECT_TRUE(messages.texts.isEmpty());
            // Stops the test on null, since the next checks dereference the settings.
            ASSERT_NE(connector()->connectionSettings(), nullptr);
            // Kept exactly as typed, a URL included.
            EXPECT_EQ(connector()->connectionSettings()->ipAddr, QString::fromLatin1(c.address));
            EXPECT_EQ(connector()->connectionSettings()->ipPort, 4001);
        } else {
            EXPECT_EQ(messages.texts, QStringList{kInvalid});
            EXPECT_TRUE(popup->addressMessage()->isVisible());
            EXPECT_EQ(popup->addressMessage()->text(), invalid);
            // The port is valid in every case, so only the address may be marked.
            EXPECT_FALSE(popup->portMessage()->isVisible());
            openDialog()->closeDialog();
        }
    }
}

// The copy and the save check look at different things. With the field empty, settings() returns
// to the applied address ending in .5, but the save judges the field's text. If it judged the
// copy, clearing the field would quietly save the old address.
TEST_F(ConnectionPopupTest, ClearingTheAddressIsRefusedThoughTheCopyFallsBackToTheAppliedOne) {
    ConnectionSettings applied;
    applied.ipAddr = QStringLiteral("10.0.0.5");
    applied.ipPort = 4001;
    apply(applied);
    ConnectionPopup* popup = open();
    EXPECT_EQ(popup->addressField()->text(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(popup->portField()->text(), QStringLiteral("4001"));
    typeInto(popup->addressField(), QStringLiteral("10.0.0.9"));
    EXPECT_EQ(popup->settings().ipAddr, QStringLiteral("10.0.0.9"));
    typeInto(popup->addressField(), QString());
    EXPECT_EQ(popup->settings().ipAddr, QStringLiteral("10.0.0.5"));
    QTest::mouseClick(popup->saveButton(), Qt::LeftButton);
    EXPECT_EQ(messages.texts, QStringList{kInvalid});
    EXPECT_EQ(popup->addressMessage()->text(), QStringLiteral("Please enter an IP address or URL"));
    EXPECT_NE(openDialog(), nullptr);
    openDialog()->closeDialog();
}

TEST_F(ConnectionPopupTest, EnterSavesLikeTheButtonAndTheConnectorStoresTheCopy) {
    // The main key and the keypad key have different key codes, and the keypad one carries a
    // modifier that must not block the save.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::NoModifier},
                                         std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
        ConnectionPopup* popup = open();
        typeInto(popup->addressField(), QStringLiteral("192.168.1.10"));
        // Each key gets its own port, so the file left by the first pass cannot be mistaken for
        // the result of the second.
        typeInto(popup->portField(), QString::number(key == Qt::Key_Return ? 4001 : 4002));
        QTest::keyClick(popup->portField(), key, modifiers);
        EXPECT_EQ(openDialog(), nullptr);
        ASSERT_TRUE(waitUntil([&] { return storedFile().has_value(); }));
        const auto file = storedFile();
        EXPECT_EQ((*file)["ipAddr"], "192.168.1.10");
        EXPECT_EQ((*file)["ipPort"], key == Qt::Key_Return ? 4001 : 4002);
        // TCP is stored as connection type 0.
        EXPECT_EQ((*file)["connType"], 0);
    }
}

// Both fields are valid here, so the Shift modifier is the only thing that keeps the dialog from
// saving.
TEST_F(ConnectionPopupTest, ShiftEnterDoesNotSave) {
    ConnectionPopup* popup = open();
    typeInto(popup->addressField(), QStringLiteral("192.168.1.10"));
    typeInto(popup->portField(), QStringLiteral("4001"));
    QTest::keyClick(popup->portField(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_NE(openDialog(), nullptr);
    EXPECT_EQ(connector()->connectionSettings(), nullptr);
    openDialog()->closeDialog();
}

TEST_F(ConnectionPopupTest, ClosingWithoutSavingDropsTheCopy) {
    ConnectionSettings applied;
    applied.ipAddr = QStringLiteral("10.0.0.5");
    applied.ipPort = 4001;
    apply(applied);
    ConnectionPopup* popup = open();
    typeInto(popup->addressField(), QStringLiteral("10.0.0.9"));
    // Escape closes the dialog like a cancel: the edited address ending in .9 is lost and the
    // connector keeps the one ending in .5.
    QTest::keyClick(popup->addressField(), Qt::Key_Escape);
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_EQ(connector()->connectionSettings()->ipAddr, QStringLiteral("10.0.0.5"));
    EXPECT_FALSE(storedFile());
}

TEST_F(ConnectionPopupTest, AStoredBaudRateOutsideTheListOpensAs115200AndIsSavedSo) {
    ConnectionSettings applied;
    applied.connType = ConnectionType::serial;
    applied.serialPort = QStringLiteral("/dev/ttyQUILLONNONE");
    // A rate that the drop-down does not offer.
    applied.baudrate = 14400;
    apply(applied);
    ConnectionPopup* popup = open();
    EXPECT_TRUE(popup->serialChoice()->isChecked());
    EXPECT_FALSE(popup->addressField()->isVisible());
    EXPECT_TRUE(popup->baudrateBox()->isVisible());
    // The list gains no entry for 14400, unlike the timeout lists of the communication dialog,
    // which add a stored value.
    EXPECT_EQ(itemsOf(popup->baudrateBox()),
              (QStringList{"9600", "19200", "38400", "57600", "115200", "230400", "460800",
                           "921600", "1000000"}));
    EXPECT_EQ(popup->baudrateBox()->currentText(), QStringLiteral("115200"));
    // Goes to another rate and back, which shows that the copy follows the box and that the
    // fallback rate can also be picked by hand.
    choose(popup->baudrateBox(), QStringLiteral("921600"));
    EXPECT_EQ(popup->settings().baudrate, 921600);
    choose(popup->baudrateBox(), QStringLiteral("115200"));
    QTest::mouseClick(popup->saveButton(), Qt::LeftButton);
    EXPECT_EQ(openDialog(), nullptr);
    // The save overwrites the applied 14400.
    EXPECT_EQ(connector()->connectionSettings()->baudrate, 115200);
    EXPECT_EQ(connector()->connectionSettings()->connType, ConnectionType::serial);
}

// The URL names one port and the port field another, the one the peer listens on. Reaching the
// peer proves that the host comes from the URL and the port from the field.
TEST_F(ConnectionPopupTest, AUrlSavedInTheDialogConnectsToItsHost) {
    TcpPeer peer;
    ConnectionPopup* popup = open();
    const QString typed = QStringLiteral("http://localhost:%1/x").arg(closedLocalPort());
    typeInto(popup->addressField(), typed);
    typeInto(popup->portField(), QString::number(peer.port()));
    QTest::mouseClick(popup->saveButton(), Qt::LeftButton);
    ASSERT_EQ(openDialog(), nullptr);
    QCoro::waitFor(connector()->connect());
    EXPECT_EQ(connector()->connectionState(), DeviceConnectionState::connected);
    EXPECT_TRUE(peer.waitForClient());
    // Connecting does not rewrite the address: the URL stays as typed, with its own port and path.
    EXPECT_EQ(connector()->connectionSettings()->ipAddr, typed);
    // Ends the link while the peer still exists, since the peer is destroyed when the test
    // returns.
    QCoro::waitFor(connector()->disconnect());
}

// An IPv6 address may carry its port or leave it to the port field; the
// dialog shows the link the fields make in the form used everywhere.
TEST_F(ConnectionPopupTest, AnIpv6LinkIsShownInBracketsAndSavedForItsHostAndPort) {
    struct Case {
        const char* address;
        const char* port;
    };
    // Three spellings of one target: the port inside the brackets form with an empty field, the
    // bare address, and the bracketed address with the port in its field.
    for (const Case& c : {Case{"[::1]:4001", ""}, Case{"::1", "4001"}, Case{"[::1]", "4001"}}) {
        SCOPED_TRACE(c.address);
        messages.texts.clear();
        ConnectionPopup* popup = open();
        typeInto(popup->addressField(), QString::fromLatin1(c.address));
        typeInto(popup->portField(), QString::fromLatin1(c.port));
        EXPECT_TRUE(popup->targetLabel()->isVisible());
        EXPECT_EQ(popup->targetLabel()->text(), QStringLiteral("Connects to [::1]:4001"));
        EXPECT_EQ(popup->targetLabel()->accessibleName(), popup->targetLabel()->text());
        // Return saves from the address field as well as from the port field.
        QTest::keyClick(popup->addressField(), Qt::Key_Return);
        ASSERT_EQ(openDialog(), nullptr) << messages.texts.join('|').toStdString();
        EXPECT_TRUE(messages.texts.isEmpty());
        // The cast gives null if there is no link or it is of another kind, so the assertion also
        // proves that a TCP link was made.
        auto* tcp = dynamic_cast<TcpInterface*>(connector()->commInterface().get());
        ASSERT_NE(tcp, nullptr);
        // Brackets only separate the address from a port in text; the link itself takes the host
        // without them.
        EXPECT_EQ(tcp->settings().host, QStringLiteral("::1"));
        EXPECT_EQ(tcp->settings().port, 4001);
    }
    // Nothing is shown for fields that lead nowhere.
    ConnectionPopup* popup = open();
    // The bracket is never closed, so no target can be formed, even with a valid port beside it.
    typeInto(popup->addressField(), QStringLiteral("[::1"));
    typeInto(popup->portField(), QStringLiteral("4001"));
    EXPECT_FALSE(popup->targetLabel()->isVisible());
    openDialog()->closeDialog();
}

}  // namespace
}  // namespace quillon::test
