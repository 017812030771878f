// "Record" and "Stop repeating" do the same for a click, Space, Enter (both
// keys) and the accessibility action, and show the state that holds.

#include "repeat_capture_fixture.h"
#include "support/activation.h"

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

}  // namespace
}  // namespace quillon
