/*
 * Checks the general dialog that wraps any content widget: what closes it, how it is announced to
 * screen readers, and that message bars stay visible above it. showScaffoldDialog blocks while the
 * dialog is open, so each test queues its actions on a zero timer before the call, and a second
 * timer closes the dialog if those actions fail to.
 */
#include "widgets/scaffold_dialog.h"
#include "core/snack_bar_state_notifier.h"
#include "support/ui_fixture.h"
#include "widgets/message_bar_host.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillon {
namespace {

using test::UiFixture;
using test::waitUntil;

QWidget* makeContent() {
    auto* content = new QWidget;
    // The fixed size makes the click positions below reliable: (280, 190) is inside the content,
    // 20 pixels from its right edge and 10 from its bottom, away from the line edit.
    content->setFixedSize(300, 200);
    content->setAccessibleName(QStringLiteral("Test dialog"));
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(new QLineEdit);
    return content;
}

TEST(ScaffoldDialog, ClicksOnTheContentKeepItOpenAClickBesideItClosesIt) {
    UiFixture f;
    OrvantaApp& frame = f.showFrame();
    bool openAfterContentClick = false;
    bool coversFrame = false;
    QAccessible::Role dialogRole = QAccessible::NoRole;
    QString dialogName;
    QTimer::singleShot(0, &frame, [&] {
        OverlayDialog* d = OverlayDialog::top(frame.home());
        ASSERT_NE(d, nullptr);
        // The dialog spans the whole frame, not just its content, which is what lets it receive
        // clicks beside the content.
        coversFrame = d->geometry() == frame.rect();
        // Screen readers hear a dialog, named as its content.
        QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(d);
        dialogRole = dialog ? dialog->role() : QAccessible::NoRole;
        dialogName = dialog ? dialog->text(QAccessible::Name) : QString();
        QTest::mouseClick(d->content(), Qt::LeftButton, {}, QPoint(280, 190));
        QTest::mouseClick(d->content()->findChild<QLineEdit*>(), Qt::LeftButton);
        // Taken after a click on bare content and one on a child widget, and before the click that
        // closes the dialog.
        openAfterContentClick = d->isOpen();
        // Near the dialog's corner and so beside the content; this click ends the blocked call
        // below.
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3));
    });
    QTimer::singleShot(8000, &frame, [&] { closeTopDialog(frame.home()); });
    showScaffoldDialog(frame.home(), makeContent());
    EXPECT_TRUE(openAfterContentClick);
    EXPECT_TRUE(coversFrame);
    EXPECT_EQ(dialogRole, QAccessible::Dialog);
    EXPECT_EQ(dialogName, QStringLiteral("Test dialog"));
    EXPECT_EQ(OverlayDialog::top(frame.home()), nullptr);
}

TEST(ScaffoldDialog, MessagesRaisedWhileOpenAppearAboveIt) {
    UiFixture f;
    OrvantaApp& frame = f.showFrame();
    QWidget* onTop = nullptr;
    QTimer::singleShot(0, &frame, [&] {
        f.registry->read(snackBarProvider)
            ->showError(QStringLiteral("Can not save because IP address or URL is invalid"));
        MessageBarHost* host = frame.messageHost();
        // The bar has to reach its final place at the bottom edge before the hit test, or the
        // point may miss it.
        ASSERT_TRUE(waitUntil([&] { return host->geometry().bottom() == frame.rect().bottom(); }));
        // childAt gives the innermost visible child at the point, here 3 pixels above the frame's
        // bottom edge, so it tells what is really on top.
        QWidget* hit = frame.childAt(QPoint(frame.width() / 2, frame.height() - 3));
        // The hit may be the bar's label instead of the bar, so anything inside the host counts as
        // the host. Any other widget is kept as it is and fails the comparison.
        onTop = hit && (hit == host || host->isAncestorOf(hit)) ? host : hit;
        closeTopDialog(frame.home());
    });
    QTimer::singleShot(8000, &frame, [&] { closeTopDialog(frame.home()); });
    showScaffoldDialog(frame.home(), makeContent());
    EXPECT_EQ(onTop, frame.messageHost());
}

}  // namespace
}  // namespace quillon
