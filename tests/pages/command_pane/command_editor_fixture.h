#pragma once

#include "command_side_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include <memory>

namespace quillon::test {

// The command pane with a device on loopback to send to, and the editor's
// context menu at hand.
class CommandEditorTest : public CommandSideFixture {
protected:
    // A fresh file in the given mode, shown and focused.
    void freshFile(bool hex) {
        store->addFile(QStringLiteral("Case"));
        view->txAsHex(hex);
        ASSERT_EQ(editor->shownFile(), file());
        ASSERT_EQ(editor->shownAsHex(), hex);
    }
    void paste(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        key(Qt::Key_V, Qt::ControlModifier);
    }
    // What the device received, once `expected` has arrived.
    QByteArray deviceGot(TcpPeer& peer, const QByteArray& expected) {
        peer.waitForReceived(expected.size());
        const QByteArray got = peer.received();
        peer.clearReceived();
        return got;
    }
    // Chooses the context menu's item `text`; false when it has none.
    bool chooseFromMenu(const QString& text) {
        std::unique_ptr<QMenu> menu(editor->_buildQuillonContextMenu());
        for (QAction* a : menu->actions()) {
            if (a->text() == text) {
                a->trigger();
                return true;
            }
        }
        return false;
    }
    void connectDevice(TcpPeer& peer) {
        useDevice(peer);
        QCoro::waitFor(registry().read(connectionProvider)->connect());
        ASSERT_TRUE(peer.waitForClient());
    }
};

}  // namespace quillon::test
