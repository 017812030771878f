/*
 * Drives the response provider through a test rig and checks its filtered collections, filter
 * notifications, clearing and export to a text file. The fixture seeds a few lines; the tests then
 * change settings or feed bytes, and read the outcome from the collections, the notification
 * counters, the messages the host recorded and the written file. Exports are coroutines: exportNow
 * waits for the result, while one test holds the task itself so it can act during the run.
 * Quitting is tested in a child process, whose exit state and file are inspected from outside.
 */
#include "core/snack_bar_state_notifier.h"
#include "provider/view_settings_notifier.h"
#include "support/recording_host.h"
#include "support/response_collections.h"
#include "support/traffic_rig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace quillon {
namespace {

// Each test starts with a received line at index 0, a command at 1 and a received line at 2.
// Expected texts, indices and row counts rest on that order, so another seed line changes them.
class ResponseOperations : public ::testing::Test {
protected:
    void SetUp() override {
        rig.registry.read(snackBarProvider)->value()->host = &host;
        rig.response->fullCollection().addLine(u"OK 1", LineEnding::cr);
        rig.response->fullCollection().addCommand(u"read ok", LineEnding::cr);
        rig.response->fullCollection().addLine(u"ERR", LineEnding::cr);
    }
    // Members are destroyed in reverse order, host before rig. Without this reset the notifier
    // would still point at a destroyed host while the rig is torn down.
    void TearDown() override { rig.registry.read(snackBarProvider)->value()->host = nullptr; }

    // Latin-1 maps each byte to one character, so bytes above 0x7F survive the conversion. Time
    // stamps and origin are not part of the result.
    static QStringList texts(const RespCollection& c) {
        QStringList out;
        for (qsizetype i = 0; i < c.size(); ++i) {
            out << QString::fromLatin1(c.bytesAt(i));
        }
        return out;
    }

    // Runs an export to its end.
    bool exportNow(std::optional<QString> path = std::nullopt, std::function<void()> onError = {},
                   bool showSnackBar = true) {
        // waitFor runs an event loop until the task ends, so the export can resume there, and then
        // hands back its bool result.
        return QCoro::waitFor(
            rig.response->exportToTxt(std::move(path), std::move(onError), showSnackBar));
    }

    test::TrafficRig rig;
    test::RecordingHost host;
};

TEST_F(ResponseOperations, FilteredCollectionsHoldReceivedLinesOrAllThatPass) {
    EXPECT_EQ(texts(test::respCollection(*rig.response)), (QStringList{"OK 1", "ERR"}));
    EXPECT_EQ(texts(test::respAndCmdCollection(*rig.response)),
              (QStringList{"OK 1", "read ok", "ERR"}));

    // Ignoring case, "ok" matches "OK 1" and "read ok" but not "ERR". The command passes the
    // pattern too, yet respCollection still leaves it out.
    rig.response->setFilterCaseSensitive(false);
    rig.response->setRxFilter("ok");
    EXPECT_EQ(texts(test::respCollection(*rig.response)), (QStringList{"OK 1"}));
    EXPECT_EQ(texts(test::respAndCmdCollection(*rig.response)), (QStringList{"OK 1", "read ok"}));
    // A copied line keeps its origin and time stamp.
    const RespCollection cmds = test::respAndCmdCollection(*rig.response);
    // The same index fits both collections only because the dropped line, "ERR", comes after the
    // command.
    EXPECT_TRUE(cmds.isCommandAt(1));
    EXPECT_EQ(cmds.timestampUsAt(1), rig.response->fullCollection().timestampUsAt(1));
}

TEST_F(ResponseOperations, CollectionsWithoutAnyLineHaveNoList) {
    test::TrafficRig fresh;
    EXPECT_FALSE(test::respCollection(*fresh.response).hasLines());
    fresh.response->fullCollection().addCommand(u"x", LineEnding::cr);
    fresh.response->setRxFilter("nothing matches this");
    const RespCollection passing = test::respAndCmdCollection(*fresh.response);
    // hasLines tells "nothing was ever added" from "everything was filtered out": here one command
    // exists and the filter drops it, so it is true while the size is 0.
    EXPECT_TRUE(passing.hasLines());
    EXPECT_EQ(passing.size(), 0);
}

TEST_F(ResponseOperations, FilterWritesNotifyAndABrokenPatternKeepsThePrevious) {
    const int before = rig.responseNotifications;
    rig.response->setRxFilter("ERR");
    rig.response->setRxFilter("ERR(");  // does not compile
    EXPECT_EQ(rig.response->rxFilter(), "ERR");
    EXPECT_EQ(texts(test::respCollection(*rig.response)), (QStringList{"ERR"}));
    // The rejected pattern notifies as well, so two writes give two notifications although only
    // the first changed the filter.
    EXPECT_EQ(rig.responseNotifications, before + 2);

    rig.response->setFilterDotAll(true);  // option writes notify twice
    EXPECT_EQ(rig.responseNotifications, before + 4);
    EXPECT_TRUE(rig.response->isFilterDotAll());

    rig.response->setRxFilter("");
    EXPECT_EQ(texts(test::respCollection(*rig.response)), (QStringList{"OK 1", "ERR"}));
}

TEST_F(ResponseOperations, ClearEmptiesTheCollectionZeroesCountersAndKeepsThePartialLine) {
    // A nonzero count makes the later check for 0 meaningful. Both baselines are taken after these
    // writes, so the differences come from the clear alone.
    rig.connector->addRxCount(10);
    rig.response->handleData("partial");  // cr framing: stays pending
    const int connectorBefore = rig.connectorNotifications;
    const int before = rig.responseNotifications;

    rig.response->clearResponseWindow();
    EXPECT_EQ(rig.lines().size(), 0);
    EXPECT_EQ(rig.connector->rxCount(), 0);
    EXPECT_EQ(rig.connector->txCount(), 0);
    EXPECT_EQ(rig.responseNotifications, before + 1);
    EXPECT_EQ(rig.connectorNotifications, connectorBefore);  // only the response holder tells
    EXPECT_EQ(QByteArray(rig.response->pendingText().toByteArray()), "partial");

    // The carriage return completes the text kept across the clear: "partial" and " line" become
    // one line.
    rig.response->handleData(" line\r");
    ASSERT_EQ(rig.lines().size(), 1);
    EXPECT_EQ(rig.lines().bytesAt(0), "partial line");
}

TEST_F(ResponseOperations, ExportToAChosenFolderNamesTheFileByTimeAndReports) {
    const QString folder = rig.platform.documents->path() + "/exports";
    QDir().mkpath(folder);
    rig.platform.dialogs->folderAnswers.push_back(folder);

    ASSERT_TRUE(exportNow());
    ASSERT_EQ(rig.platform.dialogs->calls.size(), 1u);
    EXPECT_EQ(rig.platform.dialogs->calls[0].title, "Select save location");
    EXPECT_EQ(rig.platform.dialogs->calls[0].startFolder, rig.platform.documents->appDir());

    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // The fraction of a second has three or six digits: ".123" and ".123456" match, ".1234" does
    // not.
    EXPECT_TRUE(
        QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?_rx-data\.txt$)")
            .match(files[0])
            .hasMatch())
        << files[0].toStdString();
    QFile file(folder + "/" + files[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().split('\n');
    // Three rows mean two line feeds; a trailing one would add an empty fourth row. Only the start
    // and end of the command's row are compared, as the part between varies with time.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[1].startsWith("Command: "));
    EXPECT_TRUE(rows[1].endsWith("  read ok"));

    ASSERT_EQ(host.texts.size(), 1);
    EXPECT_EQ(host.texts[0], "Successfully exported data to " + folder + "/" + files[0]);
    EXPECT_EQ(host.kinds[0], MessageKind::info);
}

TEST_F(ResponseOperations, CancelledFolderChoiceEndsSilently) {
    int errors = 0;
    // No folder answer is queued, which stands for a cancelled choice. The result is false as for
    // a failure, so only onError and the message tell the two apart.
    EXPECT_FALSE(exportNow(std::nullopt, [&] { ++errors; }));
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(host.texts.isEmpty());
}

TEST_F(ResponseOperations, FailedExportReportsAndCallsOnError) {
    // The target's folder is a plain file, so nothing can be written there.
    const QString blocker = rig.platform.documents->path() + "/blocker";
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    int errors = 0;
    EXPECT_FALSE(exportNow(blocker + "/out.txt", [&] { ++errors; }));
    EXPECT_EQ(errors, 1);
    ASSERT_EQ(host.texts.size(), 1);
    EXPECT_EQ(host.texts[0], "Could not export data to txt");
    EXPECT_EQ(host.kinds[0], MessageKind::error);

    // The host collects messages across exports, so the first failure's text must go before
    // checking for silence. This run also passes an empty callback, which would throw if it were
    // called.
    host.texts.clear();
    EXPECT_FALSE(exportNow(blocker + "/out.txt", {}, /*showSnackBar=*/false));
    EXPECT_TRUE(host.texts.isEmpty());
}

TEST_F(ResponseOperations, ExportUsesTheViewSettingsOfTheMoment) {
    auto* view = rig.registry.read(viewSettingProvider);
    // Without time stamps the output is fixed, so the whole file can be compared. "OK 1" becomes
    // 4F 4B 20 31, with no byte for the line ending.
    view->tsFormat(TimestampFormat::none);
    view->rxAsHex(true);
    const QString path = rig.platform.documents->path() + "/given.txt";
    ASSERT_TRUE(exportNow(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              "Response: 4F 4B 20 31\nCommand: 72 65 61 64 20 6F 6B\nResponse: 45 52 52");
}

// The export runs off the event loop over the lines present when it starts:
// the loop goes on, lines that arrive and even a clear meanwhile change
// nothing in the file, and the result is reported when the file is written.
TEST_F(ResponseOperations, ExportRunsOffTheLoopOverTheLinesPresentAtItsStart) {
    // The amount of work matters: with few lines the export could finish before isReady is checked
    // below.
    for (int i = 0; i < 200'000; ++i) {
        rig.response->fullCollection().addLine(u"a received line of some length", LineEnding::cr);
    }
    // Counts the three seeded lines too, so 200,003 rows are expected in the file.
    const qsizetype present = rig.response->fullCollection().size();
    const QString path = rig.platform.documents->path() + "/running.txt";

    // The task starts running at this call, up to its first suspension, so the lines to export are
    // settled before the changes below.
    QCoro::Task<bool> running = rig.response->exportToTxt(path);
    EXPECT_FALSE(running.isReady()) << "the export held the loop until it was done";
    EXPECT_TRUE(host.texts.isEmpty());
    rig.response->handleData("arrived meanwhile\r");
    rig.response->clearResponseWindow();
    rig.response->handleData("after the clear\r");
    ASSERT_TRUE(QCoro::waitFor(std::move(running)));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // Line feeds stand between rows, not after the last, hence the plus one.
    EXPECT_EQ(content.count('\n') + 1, present);
    EXPECT_TRUE(content.startsWith("Response: "));
    EXPECT_FALSE(content.contains("meanwhile"));
    EXPECT_FALSE(content.contains("after the clear"));
    EXPECT_EQ(host.texts, QStringList{"Successfully exported data to " + path});
    // The clear removed everything before it, leaving just the line received afterwards.
    EXPECT_EQ(rig.lines().size(), 1);
}

// Quitting while the export's worker writes: the worker reaches nothing of
// the loop's thread, the application waits for it at exit, and the file it
// leaves is whole (no temporary beside it), with every line present at the
// start of the export.
TEST(ExportAtQuit, QuittingDuringAnExportEndsCleanlyWithTheWholeFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("export.txt");
    constexpr int kLines = 400'000;
    QProcess child;
    // Passes the child's output through to the test's own, so its messages show up when a check
    // fails.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral(EXPORT_AT_QUIT_PROGRAM), {path, QString::number(kLines)});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(120'000));
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_EQ(content.count('\n') + 1, kLines);
    // Together with the count, a complete last row shows that the file was not cut off in the
    // middle of a line.
    EXPECT_TRUE(content.endsWith("a received line of some length"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"export.txt"});
}

}  // namespace
}  // namespace quillon
