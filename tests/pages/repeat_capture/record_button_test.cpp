// The status bar's record button on real widgets, recording a real TCP link:
// its name, tooltip and size text follow the recording, and a failed write
// turns it back to "Record".

#include "repeat_capture_fixture.h"

#include <QDir>
#include <QFile>
#include <QToolButton>

namespace quillon {
namespace {

using test::waitUntil;

class RecordButtonTest : public test::RepeatCaptureFixture {};

TEST_F(RecordButtonTest, TogglesRecordingAndShowsTheFileAndItsSize) {
    connectNow();
    QToolButton* button = record->button();
    EXPECT_EQ(button->accessibleName(), "Record");
    EXPECT_TRUE(record->sizeText().isEmpty());
    EXPECT_NE(button->focusPolicy() & Qt::TabFocus, 0);

    QTest::mouseClick(button, Qt::LeftButton);
    // Checked without a wait: the click has to start the recording before it returns.
    ASSERT_TRUE(capture()->isRecording());
    EXPECT_EQ(button->accessibleName(), "Stop recording");
    EXPECT_TRUE(button->isChecked());
    // Kept now because the file is opened by this path after the recording has ended.
    const QString path = capture()->currentPath();
    EXPECT_EQ(button->toolTip(), path);
    EXPECT_EQ(record->sizeText(), "0 bytes");

    ASSERT_TRUE(peer.send(QByteArray("tag 1\n").repeated(200)));
    // The peer sends 200 * 6 = 1,200 bytes, yet the file has to pass 2,000, so the capture writes
    // more for a line than its text.
    ASSERT_TRUE(waitUntil([&] { return capture()->currentFileBytes() > 2000; }, 10000));
    // Shown within a few refreshes, in the units a person reads.
    ASSERT_TRUE(waitUntil([&] { return record->sizeText().endsWith(" kB"); }, 5000))
        << record->sizeText().toStdString();

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(capture()->isRecording());
    EXPECT_EQ(button->accessibleName(), "Record");
    EXPECT_FALSE(button->isChecked());
    EXPECT_TRUE(record->sizeText().isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Read straight after the stop, so all 200 lines must be on disk once the click returns.
    // Counting matches ignores whatever is written around them.
    EXPECT_EQ(file.readAll().count("tag 1\n"), 200);
}

// No link is opened here: recording can start and stop while disconnected.
TEST_F(RecordButtonTest, KeyboardSpaceStartsAndStops) {
    record->button()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return record->button()->hasFocus(); }));
    QTest::keyClick(record->button(), Qt::Key_Space);
    EXPECT_TRUE(capture()->isRecording());
    QTest::keyClick(record->button(), Qt::Key_Space);
    EXPECT_FALSE(capture()->isRecording());
}

TEST_F(RecordButtonTest, AFailedWriteTurnsItBackToRecordWithAMessage) {
    connectNow();
    QTest::mouseClick(record->button(), Qt::LeftButton);
    const QString path = capture()->currentPath();
    ASSERT_TRUE(peer.send("a\n"));
    // Waits until something is written, so that there is a file and a folder to remove.
    ASSERT_TRUE(waitUntil([&] { return capture()->currentFileBytes() > 0; }, 10000));
    ASSERT_TRUE(QDir(QFileInfo(path).absolutePath()).removeRecursively());
    // The loss of the file comes to light with a further write, so another line is sent after the
    // folder is gone.
    ASSERT_TRUE(peer.send("b\n"));
    ASSERT_TRUE(waitUntil([&] { return record->button()->accessibleName() == "Record"; }, 10000));
    EXPECT_FALSE(record->button()->isChecked());
    // The whole text has to match, path and reason included, and it may appear just once.
    EXPECT_TRUE(waitUntil([&] {
        return messages.count(CaptureNotifier::failureMessage(path, "the file was removed")) == 1;
    })) << messages.texts.join(" | ").toStdString();
}

TEST(RecordButtonSizes, AreWrittenAsAPersonReadsThem) {
    // The unit is 1,024: 1,023 is still written in bytes, 12,595 / 1,024 = 12.29 is rounded to
    // 12.3 kB, and 256 shifted by 20 bits is exactly 256.0 MB.
    EXPECT_EQ(RecordButton::formatSize(0), "0 bytes");
    EXPECT_EQ(RecordButton::formatSize(1023), "1,023 bytes");
    EXPECT_EQ(RecordButton::formatSize(12595), "12.3 kB");
    EXPECT_EQ(RecordButton::formatSize(qint64(256) << 20), "256.0 MB");
}

}  // namespace
}  // namespace quillon
