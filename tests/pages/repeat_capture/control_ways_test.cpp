// "Record" and "Stop repeating" do the same for a click, Space, Enter (both
// keys) and the accessibility action, and show the state that holds.

#include "repeat_capture_fixture.h"
#include "support/activation.h"

#include <QApplication>
#include <QPushButton>
#include <QToolButton>

namespace quillon {
namespace {

using test::activate;
using test::Activation;
using test::activationName;
using test::waitUntil;

class ControlWays : public test::RepeatCaptureFixture {};

TEST_F(ControlWays, RecordStartsAndStopsEveryWay) {
    connectNow();
    QToolButton* button = record->button();
    for (Activation way : test::allActivations()) {
        SCOPED_TRACE(activationName(way));
        activate(button, way);
        ASSERT_TRUE(waitUntil([&] { return capture()->isRecording(); }));
        EXPECT_TRUE(button->isChecked());
        EXPECT_EQ(button->accessibleName(), "Stop recording");
        // Created by the writer thread.
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(capture()->currentPath()); }));
        activate(button, way);
        ASSERT_TRUE(waitUntil([&] { return !capture()->isRecording(); }));
        EXPECT_FALSE(button->isChecked());
        EXPECT_EQ(button->accessibleName(), "Record");
    }
}

TEST_F(ControlWays, StopRepeatingStopsEveryWay) {
    connectNow();
    for (Activation way : test::allActivations()) {
        SCOPED_TRACE(activationName(way));
        ASSERT_TRUE(repeat()->start({"ver"}, 10, 0));
        ASSERT_TRUE(waitUntil([&] { return strip->isVisible(); }));
        activate(strip->stopButton(), way);
        EXPECT_TRUE(waitUntil([&] { return !repeat()->sender().isRunning(); }));
        EXPECT_TRUE(waitUntil([&] { return !strip->isVisible(); }));
    }
}

// The repeat dialog's "Start" starts and closes, "Cancel" closes without
// starting, whichever way each is pressed; Enter on either is the button's,
// not the field's "start".
TEST_F(ControlWays, TheRepeatDialogsButtonsActEveryWay) {
    connectNow();
    QTest::keyClicks(editor, "ver");
    ASSERT_TRUE(waitUntil([&] {
        const auto file = registry().read(commandProvider)->selectedFile();
        return file && file->cmdLines && !file->cmdLines->empty();
    }));
    for (const bool start : {true, false}) {
        for (Activation way : test::allActivations()) {
            SCOPED_TRACE(std::string(start ? "Start " : "Cancel ") + activationName(way));
            withDialog(
                [&] { QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier); },
                [&](RepeatDialog* dialog) {
                    EXPECT_EQ(QApplication::focusWidget()->accessibleName().isEmpty(), false);
                    setField(dialog->intervalField(), "500");
                    setField(dialog->timesField(), "0");
                    activate(start ? dialog->startButton() : dialog->cancelButton(), way);
                    EXPECT_TRUE(
                        waitUntil([&] { return OverlayDialog::top(ui.frame->home()) == nullptr; }));
                });
            EXPECT_EQ(repeat()->sender().isRunning(), start);
            repeat()->stop();
            ASSERT_TRUE(waitUntil([&] { return !repeat()->sender().isRunning(); }));
            editor->setFocus();
        }
    }
}

}  // namespace
}  // namespace quillon
