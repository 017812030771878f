/*
 * Exercises the counting of tags in received lines, from raw bytes to tally and CSV export. Bytes
 * given to receive() become held lines at each line feed, and while the panel is visible the tally
 * counts them in slices on the event loop. Tests therefore call settled() before they look at
 * counts. The pattern and the visibility live in the tag settings, so changing either one can
 * start a recount of the held lines. Clearing the tags and clearing the lines are separate
 * actions, and several tests pin down how they differ.
 */
#include "provider/tag_tally_notifier.h"
#include "core/snack_bar_state_notifier.h"
#include "provider/comm_settings_notifier.h"
#include "provider/device_connector.h"
#include "provider/response_data_notifier.h"
#include "provider/tag_settings_notifier.h"
#include "support/recording_host.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillon {
namespace {

// The tally's holder over the real receive path: lines end with line feeds.
class TagTallyHolder : public ::testing::Test {
protected:
    // The line ending is set before any bytes arrive, because it decides where the received data
    // is cut into lines.
    void SetUp() override {
        registry.read(commSettingProvider)->rxLineEnding(LineEnding::lf);
        registry.read(connectionProvider);
        registry.read(snackBarProvider)->value()->host = &host;
    }
    // host is destroyed before registry, being declared after it, so the pointer is taken back
    // first.
    void TearDown() override { registry.read(snackBarProvider)->value()->host = nullptr; }

    void receive(const QByteArray& bytes) { data->handleData(bytes); }
    void open() { settings->setPanelVisible(true); }
    // Runs until no line is left uncounted and returns false if that takes too long, hence the
    // ASSERT_TRUE around its calls. With nothing waiting, it says nothing about whether counting
    // ever ran.
    bool settled() {
        return test::waitUntil([&] { return tags->uncountedLines() == 0; }, 20000);
    }
    // A negative id means the tag is unknown; turning it into 0 lets tests assert that a tag is
    // absent.
    qint64 countOf(const char* tag) const {
        const qsizetype id = tags->tally().find(tag);
        return id < 0 ? 0 : tags->tally().count(id);
    }
    QByteArray storedFile() const {
        QFile f(platform.documents->appDir() + "tag_settings.json");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The order matters: registry is built from platform, and the three pointers below are read
    // from registry while the fixture is constructed.
    test::TestPlatform platform;
    Registry registry{platform.platform()};
    test::RecordingHost host;
    ResponseDataNotifier* data = registry.read(responseDataProvider);
    TagSettingsNotifier* settings = registry.read(tagSettingsProvider);
    TagTallyNotifier* tags = registry.read(tagTallyProvider);
};

TEST_F(TagTallyHolder, CountsNothingUntilOpenedThenTheHeldLinesAndWhatArrives) {
    ASSERT_TRUE(tags->setPattern("T(\\d+)"));
    receive("T1 T2\nT1\n");
    EXPECT_FALSE(tags->isActive());
    // Gives the event loop time to run, so that a count wrongly scheduled while the panel is
    // closed would show up.
    test::spinFor(30);
    EXPECT_EQ(tags->tally().readCount(), 0);

    open();
    ASSERT_TRUE(settled());
    EXPECT_EQ(tags->tally().tagCount(), 2);
    // The group captures only the digits, so the tag is "1" and not "T1". It occurs once in each
    // of the two lines.
    EXPECT_EQ(countOf("1"), 2);
    receive("T2 T3\nT");  // the partial line is not a line yet
    ASSERT_TRUE(settled());
    EXPECT_EQ(countOf("2"), 2);
    EXPECT_EQ(countOf("3"), 1);
    // Three reads from the first two lines and two from "T2 T3"; the lone "T" adds none.
    EXPECT_EQ(tags->tally().readCount(), 5);

    // Closed, the tally is dropped; opened again, it is all counted again.
    settings->setPanelVisible(false);
    EXPECT_EQ(tags->tally().readCount(), 0);
    // Completes the held "T" to the line "T4" while the panel is closed. Opening then counts all
    // three lines: 2 + 1 + 2 earlier reads and this one make 6.
    receive("4\n");
    open();
    ASSERT_TRUE(settled());
    EXPECT_EQ(tags->tally().readCount(), 6);
    EXPECT_EQ(countOf("4"), 1);
}

TEST_F(TagTallyHolder, SentCommandsAndTheFilterPlayNoPart) {
    open();
    ASSERT_TRUE(tags->setPattern("T\\d"));
    // The command contains T9, which the pattern would match if sent text were counted.
    data->fullCollection().addCommand(u"T9 please", LineEnding::lf);
    // The filter fits neither received line, yet both must count: the tally works on the full
    // collection, not on the filtered view.
    data->setRxFilter("nothing matches this");
    receive("T1\nT2\n");
    ASSERT_TRUE(settled());
    EXPECT_EQ(countOf("T9"), 0);
    EXPECT_EQ(tags->tally().readCount(), 2);
}

TEST_F(TagTallyHolder, HeldLinesAreCountedNewestFirstInSlices) {
    ASSERT_TRUE(tags->setPattern("T\\d+"));
    // Enough lines that counting them takes many slices.
    constexpr int kLines = 300'000;
    QByteArray chunk;
    for (int i = 0; i < kLines; ++i) {
        chunk += "T" + QByteArray::number(i) + " RSSI -50\n";
    }
    // Received with the panel still closed, so the whole backlog is waiting when open() is called.
    receive(chunk);
    int slices = 0;
    bool newestBeforeOldest = false;
    QObject::connect(tags, &TagTallyNotifier::counted, [&] {
        ++slices;
        // Only the first slice can show the order. By then the last line, T299999, must be counted
        // and the first, T0, must not; after the final slice both are.
        if (slices == 1) {
            newestBeforeOldest = countOf("T299999") == 1 && countOf("T0") == 0;
        }
    });
    open();
    // No event loop has run since open(), so any read here would mean that opening blocks until
    // lines are counted.
    EXPECT_EQ(tags->tally().readCount(), 0) << "counted in one go instead of on the loop";
    ASSERT_TRUE(settled());
    EXPECT_GT(slices, 1);
    EXPECT_TRUE(newestBeforeOldest);
    // Each line carries a different number, so tags and reads are equal; a line skipped or counted
    // twice between slices would break one of the two.
    EXPECT_EQ(tags->tally().tagCount(), kLines);
    EXPECT_EQ(tags->tally().readCount(), kLines);
}

TEST_F(TagTallyHolder, ANewPatternCountsTheHeldLinesAgainAndIsSaved) {
    open();
    // These lines arrive under the default pattern, which wants at least 24 hex digits in a row
    // and finds none. The counts below come from counting held lines again.
    receive("EPC=AB;ANT=1\nEPC=AB;ANT=2\nEPC=CD;ANT=1\n");
    ASSERT_TRUE(tags->setPattern("EPC=(\\w+);"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(countOf("AB"), 2);
    EXPECT_EQ(countOf("CD"), 1);

    ASSERT_TRUE(tags->setPattern("ANT=(\\d)"));
    ASSERT_TRUE(settled());
    // The old tags must be gone: a new pattern starts the tally afresh instead of adding to it.
    EXPECT_EQ(countOf("AB"), 0);
    EXPECT_EQ(countOf("1"), 2);
    EXPECT_EQ(countOf("2"), 1);
    EXPECT_EQ(tags->tally().readCount(), 3);
    // The file is parsed rather than compared as text, so this test does not depend on the other
    // keys or their order.
    EXPECT_EQ(nlohmann::json::parse(storedFile().toStdString())["pattern"], "ANT=(\\d)");

    // One that does not compile changes nothing, in memory or on disk.
    EXPECT_FALSE(tags->setPattern("ANT=(\\d"));
    EXPECT_EQ(tags->tally().pattern(), "ANT=(\\d)");
    EXPECT_EQ(tags->tally().readCount(), 3);
    EXPECT_EQ(nlohmann::json::parse(storedFile().toStdString())["pattern"], "ANT=(\\d)");
}

TEST_F(TagTallyHolder, ClearingTheResponseWindowClearsTheTally) {
    open();
    ASSERT_TRUE(tags->setPattern("T\\d"));
    receive("T1\nT2\n");
    ASSERT_TRUE(settled());
    int resets = 0;
    // Connected only after the pattern is set and counted, so that just the reset caused by
    // clearing the window is seen. It is checked without running the loop, so it has to come at
    // once.
    QObject::connect(tags, &TagTallyNotifier::tallyReset, [&] { ++resets; });
    data->clearResponseWindow();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(tags->tally().readCount(), 0);
    receive("T3\n");
    ASSERT_TRUE(settled());
    EXPECT_EQ(tags->tally().tagCount(), 1);
    EXPECT_EQ(countOf("T3"), 1);
}

TEST_F(TagTallyHolder, ClearTagsKeepsTheHeldLinesOutOfItUntilCountedAgain) {
    open();
    ASSERT_TRUE(tags->setPattern("T\\d"));
    receive("T1\nT2\n");
    ASSERT_TRUE(settled());
    tags->clearTags();
    EXPECT_EQ(tags->tally().readCount(), 0);
    // T2 was read once before the clear. A count of 1 in total shows that only the new line was
    // added.
    receive("T2\n");
    ASSERT_TRUE(settled());
    EXPECT_EQ(tags->tally().readCount(), 1);
    EXPECT_EQ(countOf("T1"), 0);
    // The lines are still held, only the tally forgot them.
    EXPECT_EQ(data->fullCollection().size(), 3);
}

// After "Clear tags" the lines held before it stay out of the tally, whatever
// counts again: a new pattern, the panel closed and opened, both in a row.
TEST_F(TagTallyHolder, LinesBeforeClearTagsStayOutWhenCountingAgain) {
    // Each recount is a different way to make the tally start over from the held lines.
    struct Case {
        const char* label;
        std::function<void()> recount;
        qint64 reads;  // of "T1 T2\nT3\n" after the clear, under the pattern in force
    };
    const Case cases[] = {
        {"new pattern", [this] { ASSERT_TRUE(tags->setPattern("T(\\d)")); }, 3},
        {"closed and opened",
         [this] {
             settings->setPanelVisible(false);
             open();
         },
         3},
        {"pattern changed while closed",
         [this] {
             settings->setPanelVisible(false);
             // Set while closed, the pattern must still be the one in force on opening. Of T1, T2
             // and T3 it matches two, hence the 2 reads.
             ASSERT_TRUE(tags->setPattern("T[12]"));
             open();
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The fixture is shared by all cases, so each starts by dropping the lines of the one
        // before; otherwise the size of 5 at the end would not hold.
        data->clearResponseWindow();
        ASSERT_TRUE(tags->setPattern("T\\d"));
        open();
        receive("T1 T1\nT2\nT9 T9 T9\n");
        ASSERT_TRUE(settled());
        // Two reads of T1, one of T2 and three of T9. T9 occurs only before the clear, which makes
        // it the marker for old lines coming back.
        ASSERT_EQ(tags->tally().readCount(), 6);
        tags->clearTags();
        receive("T1 T2\nT3\n");
        ASSERT_TRUE(settled());
        ASSERT_EQ(tags->tally().readCount(), 3);

        c.recount();
        ASSERT_TRUE(settled());
        EXPECT_EQ(tags->tally().readCount(), c.reads);
        // Both spellings are needed: the pattern with a group yields "9", those without yield
        // "T9".
        EXPECT_EQ(countOf("T9") + countOf("9"), 0);
        EXPECT_EQ(data->fullCollection().size(), 5);  // the lines themselves are all held
    }
}

TEST_F(TagTallyHolder, ClearingTheLinesLetsEverythingAfterCountAgain) {
    open();
    ASSERT_TRUE(tags->setPattern("T\\d"));
    receive("T1\nT2\n");
    ASSERT_TRUE(settled());
    tags->clearTags();
    // Clearing the lines must also forget how many of them clearTags() had shut out. If a mark of
    // two lines survived, the single T5 line would fall under it and vanish at the recount.
    data->clearResponseWindow();
    // Fewer lines than before the clear of the tags: every one of them counts.
    receive("T5\n");
    ASSERT_TRUE(settled());
    // Forces a recount from the held lines, where a leftover mark would show; counting T5 on
    // arrival alone would not reveal it.
    ASSERT_TRUE(tags->setPattern("T(\\d)"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(tags->tally().readCount(), 1);
    EXPECT_EQ(countOf("5"), 1);
}

TEST(TagPatternError, SaysWhyAPatternDoesNotCompile) {
    // An unclosed group, a repeat with nothing before it, an unclosed class, and a repeat whose
    // maximum is below its minimum.
    for (const char* bad : {"ANT=(\\d", "*x", "[a-", "a{2,1}"}) {
        const QString why = TagTallyNotifier::patternError(bad);
        EXPECT_TRUE(why.startsWith("Not in force: ")) << bad << ": " << why.toStdString();
        // Asks for more than five characters after the prefix, so a reason must follow without its
        // wording being fixed here.
        EXPECT_GT(why.size(), QString("Not in force: ").size() + 5) << bad;
    }
    // The empty pattern is valid too and gives no error text.
    for (const char* good : {"T\\d+", "EPC=(\\w+);", "[0-9A-Fa-f]{24,}", ""}) {
        EXPECT_EQ(TagTallyNotifier::patternError(good), "") << good;
    }
}

TEST_F(TagTallyHolder, ExportWritesTheCsvIntoTheChosenFolder) {
    open();
    ASSERT_TRUE(tags->setPattern("T\\d"));
    receive("T1 T2\nT1\n");
    ASSERT_TRUE(settled());

    const QString folder = platform.documents->path() + "/exports";
    ASSERT_TRUE(QDir().mkpath(folder));
    // The answer must be queued before the export starts, because the dialog takes it from this
    // list.
    platform.dialogs->folderAnswers.push_back(folder);
    // Runs the event loop until the coroutine has finished, so the file and the message can be
    // checked right after.
    ASSERT_TRUE(QCoro::waitFor(tags->exportTags()));
    ASSERT_EQ(platform.dialogs->calls.size(), 1u);
    EXPECT_EQ(platform.dialogs->calls[0].title, "Select save location");
    EXPECT_EQ(platform.dialogs->calls[0].startFolder, platform.documents->appDir());
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // The name starts with the date and time of the export, so only its form can be compared.
    static const QRegularExpression name("^\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}_tags\\.csv$");
    EXPECT_TRUE(name.match(files[0]).hasMatch()) << files[0].toStdString();
    QFile file(folder + "/" + files[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().split('\n');
    ASSERT_EQ(rows.size(), 4);  // header, two tags, the empty rest after the last line feed
    EXPECT_EQ(rows[0], "tag,count,first_seen,last_seen");
    // Both first seen in the same chunk: in the order of their names.
    EXPECT_TRUE(rows[1].startsWith("T1,2,")) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].startsWith("T2,1,")) << rows[2].toStdString();
    EXPECT_EQ(rows[3], "");
    EXPECT_EQ(host.texts, QStringList{"Successfully exported tags to " + folder + "/" + files[0]});
}

TEST_F(TagTallyHolder, ExportCancelledOrFailingLeavesNoFile) {
    open();
    // No folder answer was queued, which the test dialog treats as a cancel: the export returns
    // false and shows no message.
    EXPECT_FALSE(QCoro::waitFor(tags->exportTags()));  // the dialog is cancelled
    EXPECT_TRUE(host.texts.isEmpty());

    // The target's folder is a plain file: nothing can be written there.
    const QString blocker = platform.documents->path() + "/blocker";
    QFile plain(blocker);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A given path goes without the dialog. With no answer queued, asking would end in a silent
    // cancel, whereas here the failure message is expected.
    EXPECT_FALSE(QCoro::waitFor(tags->exportTags(blocker + "/tags.csv")));
    EXPECT_EQ(host.texts, QStringList{"Could not export tags"});
    EXPECT_FALSE(QFile::exists(blocker + "/tags.csv"));
}

}  // namespace
}  // namespace quillon
