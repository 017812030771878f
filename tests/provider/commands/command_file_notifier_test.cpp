/*
 * Exercises the store that holds the open command files, from naming a new one to its delayed
 * auto-save. Each test runs start(), which leaves one "New file" tab in a fresh setup, then drives
 * the store and compares the records in memory, the documents on disk and the paths kept in the
 * settings. Dialogs take their answers from queues in tp.dialogs, so an answer has to be queued
 * before the call that asks; an empty queue acts as a cancel. Most saves are checked byte for byte
 * against the two documents below.
 */
#include "support/commands_fixture.h"

namespace quillon::test {
namespace {

// Saved files are compared with this text byte for byte, so key order, spacing and "0.0" all
// count. A file that was never edited is written with null, not with an empty array.
constexpr char kEmptyDoc[] = R"({"cmdLines":null,"scrollPosition":0.0})";
// Serves both as input and as the expected result of saving a file edited to line(1, "AT").
constexpr char kOneLineDoc[] = R"({"cmdLines":[{"lineNo":1,"payload":"AT"}],"scrollPosition":0.0})";

using CommandStore = CommandsFixture;

// --- new files ---------------------------------------------------------------

TEST_F(CommandStore, NewNamesAreUniqueIgnoringCaseAmongOpenFiles) {
    start();  // start-up opened "New file"
    ASSERT_EQ(openNames(), std::vector<QString>{"New file"});
    // "New file" already takes this name apart from case, so the first add gets (2); the second
    // finds that taken too and gets (3). The caller's own capitals are kept.
    store->addFile("New File");
    store->addFile("New File");
    store->addFile("Other");
    EXPECT_EQ(openNames(),
              (std::vector<QString>{"New file", "New File (2)", "New File (3)", "Other"}));
    EXPECT_EQ(store->files()[1]->path, commandDir() + "New File (2).json");
    EXPECT_EQ(store->selectedFile(), store->files().back());
    EXPECT_FALSE(QFileInfo::exists(commandDir() + "Other.json"));  // nothing written yet
    // The settings list files that have no document on disk yet.
    EXPECT_EQ(settings->state().openedFiles.size(), 4);
    EXPECT_EQ(settings->state().selectedFile, commandDir() + "Other.json");
}

TEST_F(CommandStore, NewNameSkipsDocumentsLeftInTheCommandFolder) {
    // Both documents have to exist before start(), because the start-up file picks its name there.
    // With the plain name and (2) taken on disk, it becomes (3).
    writeFile(commandDir() + "New file.json", kOneLineDoc);
    writeFile(commandDir() + "New file (2).json", kOneLineDoc);
    start();
    EXPECT_EQ(openNames(), std::vector<QString>{"New file (3)"});
    store->saveFile(store->files()[0]);
    EXPECT_EQ(readFile(commandDir() + "New file.json"), kOneLineDoc);  // earlier run's file kept
    EXPECT_EQ(readFile(commandDir() + "New file (3).json"), kEmptyDoc);
}

// --- opening -----------------------------------------------------------------

TEST_F(CommandStore, OpenDialogOpensEachReadablePickAndSelectsTheLast) {
    start();
    writeFile(commandDir() + "list.old.json", kOneLineDoc);
    // Valid JSON, but without scrollPosition, which is enough for it to be refused.
    writeFile(commandDir() + "broken.json", R"({"cmdLines":null})");
    writeFile(commandDir() + "other.json", kEmptyDoc);
    tp.dialogs->openAnswers.push_back({commandDir() + "list.old.json", commandDir() + "broken.json",
                                       commandDir() + "other.json"});

    // One unreadable pick among three does not turn the result into false.
    EXPECT_TRUE(store->loadFile());

    ASSERT_EQ(tp.dialogs->calls.size(), 1u);
    EXPECT_EQ(tp.dialogs->calls[0].kind, "open");
    EXPECT_EQ(tp.dialogs->calls[0].title, "");
    EXPECT_EQ(tp.dialogs->calls[0].startFolder, commandDir());
    EXPECT_EQ(tp.dialogs->calls[0].extensions, QStringList{"json"});

    // The broken pick is skipped and the one after it still opens. A tab name ends at the first
    // dot of the file name, so "list.old.json" shows as "list".
    EXPECT_EQ(openNames(), (std::vector<QString>{"New file", "list", "other"}));
    const auto& list = store->files()[1];
    EXPECT_EQ(list->path, commandDir() + "list.old.json");
    ASSERT_TRUE(list->cmdLines.has_value());
    EXPECT_EQ(list->cmdLines->at(0).payload, "AT");
    EXPECT_FALSE(list->changed);
    EXPECT_EQ(store->selectedFile(), store->files()[2]);
    EXPECT_EQ(settings->state().openedFiles.size(), 3);

    // The broken pick is named to the user and logged with its path.
    ASSERT_EQ(host.texts.size(), 1);
    EXPECT_EQ(host.kinds[0], MessageKind::error);
    EXPECT_TRUE(host.texts[0].contains("broken.json")) << host.texts[0].toStdString();
    EXPECT_NE(log().find("[error]"), std::string::npos);
    EXPECT_NE(log().find((commandDir() + "broken.json").toStdString()), std::string::npos);
}

TEST_F(CommandStore, CancelledDialogOrMissingPathAddsNothing) {
    start();
    int notified = 0;
    // Connected after start(), so notifications from start-up are not counted.
    QObject::connect(store, &Notifier::changed, [&] { ++notified; });
    EXPECT_FALSE(store->loadFile());
    // A path that does not exist fails without a message, unlike a document that exists but cannot
    // be read.
    EXPECT_FALSE(store->loadFile(commandDir() + "gone.json"));
    EXPECT_EQ(openNames(), std::vector<QString>{"New file"});
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(host.texts.isEmpty());
}

TEST_F(CommandStore, SamePathOpenedTwiceGivesTwoRecordsToldApartByIdentity) {
    start();
    writeFile(commandDir() + "a.json", kOneLineDoc);
    ASSERT_TRUE(store->loadFile(commandDir() + "a.json"));
    ASSERT_TRUE(store->loadFile(commandDir() + "a.json"));
    ASSERT_EQ(store->files().size(), 3u);
    // Held here because closing the record before it moves this one from index 2 to index 1.
    const auto second = store->files()[2];
    EXPECT_EQ(store->selectedFile(), second);
    EXPECT_EQ(store->files()[1]->name, "a");
    EXPECT_EQ(settings->state().openedFiles,
              (QStringList{commandDir() + "New file.json", commandDir() + "a.json",
                           commandDir() + "a.json"}));
    // Both records have the same path and name, so the close has to match the record itself;
    // matching by path could remove the wrong tab or both.
    store->closeFile(store->files()[1]);
    ASSERT_EQ(store->files().size(), 2u);
    EXPECT_EQ(store->files()[1], second);
}

// --- saving ------------------------------------------------------------------

struct SaveAsCase {
    // What the user picks in the dialog, the document that must result, and the tab name
    // afterwards; the first two are relative to the documents folder.
    const char* chosen;
    const char* written;
    const char* name;
};

class SaveAs : public CommandsFixture, public ::testing::WithParamInterface<SaveAsCase> {};

TEST_P(SaveAs, AppendsJsonCaseSensitivelyAndRenamesTheTab) {
    start();
    const auto file = store->files()[0];
    const QString oldPath = file->path;
    store->changeFileCmdLines(file, {line(1, "AT")});
    tp.dialogs->saveAnswers.push_back(tp.documents->path() + "/" + GetParam().chosen);

    EXPECT_TRUE(store->saveFile(file, /*openFilePicker=*/true));

    ASSERT_EQ(tp.dialogs->calls.size(), 1u);
    EXPECT_EQ(tp.dialogs->calls[0].proposedName, "New file");
    EXPECT_EQ(tp.dialogs->calls[0].startFolder, commandDir());
    EXPECT_EQ(tp.dialogs->calls[0].extensions, QStringList{"json"});
    const QString written = tp.documents->path() + "/" + GetParam().written;
    EXPECT_EQ(file->path, written);
    EXPECT_EQ(file->name, GetParam().name);
    EXPECT_FALSE(file->changed);
    EXPECT_EQ(readFile(written), kOneLineDoc);
    // The file had never been saved, so this shows that save-as writes to the target alone.
    EXPECT_FALSE(QFileInfo::exists(oldPath));
    // The new path replaces the old one in the settings instead of joining it.
    EXPECT_EQ(settings->state().openedFiles, QStringList{written});
}

// "list.JSON" does not end in ".json" once case counts, so the ending is added and gives
// "list.JSON.json", while "list.json" stays as it is. The name stops at the first dot, hence
// "list" in all three cases.
INSTANTIATE_TEST_SUITE_P(Targets, SaveAs,
                         ::testing::Values(SaveAsCase{"list", "list.json", "list"},
                                           SaveAsCase{"list.JSON", "list.JSON.json", "list"},
                                           SaveAsCase{"list.json", "list.json", "list"}));

TEST_F(CommandStore, CancelledSaveDialogWritesAndChangesNothing) {
    start();
    const auto file = store->files()[0];
    const QString path = file->path;
    store->changeFileCmdLines(file, {line(1, "AT")});
    // No answer is queued, so the picker counts as cancelled and the edit stays unsaved.
    EXPECT_FALSE(store->saveFile(file, true));
    EXPECT_EQ(file->path, path);
    EXPECT_EQ(file->name, "New file");
    EXPECT_TRUE(file->changed);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(CommandStore, SaveToOwnPathOrGivenPathKeepsThePath) {
    start();
    const auto file = store->files()[0];
    store->changeFileCmdLines(file, {line(1, "AT")});
    const QString elsewhere = tp.documents->path() + "/copy.json";
    // A path passed in without the picker writes a copy: the record keeps its own path, and the
    // next plain save goes there.
    EXPECT_TRUE(store->saveFile(file, false, elsewhere));
    EXPECT_EQ(readFile(elsewhere), kOneLineDoc);
    EXPECT_EQ(file->path, commandDir() + "New file.json");
    EXPECT_TRUE(store->saveFile(file));
    EXPECT_EQ(readFile(file->path), kOneLineDoc);
    EXPECT_FALSE(file->changed);
}

TEST_F(CommandStore, FailedWriteKeepsTheChangeMarkAndIsLoggedAndShown) {
    start();
    const auto file = store->files()[0];
    store->changeFileCmdLines(file, {line(1, "AT")});
    const QString blocked = tp.documents->path() + "/blocker";
    writeFile(blocked, "x");  // a plain file where a folder is needed
    EXPECT_FALSE(store->saveFile(file, false, blocked + "/a.json"));
    // If the mark were cleared after a failed write, the edit would pass for saved and could be
    // lost.
    EXPECT_TRUE(file->changed);
    EXPECT_NE(log().find("[error]"), std::string::npos);
    EXPECT_NE(log().find((blocked + "/a.json").toStdString()), std::string::npos);
    ASSERT_EQ(host.texts.size(), 1);
    EXPECT_TRUE(host.texts[0].contains("New file"));

    // The target becomes "blocker/b.json", which fails for the same reason. Path and name may
    // change only after the write has succeeded.
    tp.dialogs->saveAnswers.push_back(blocked + "/b");
    EXPECT_FALSE(store->saveFile(file, true));
    EXPECT_EQ(file->path, commandDir() + "New file.json");  // a failed save-as keeps the old one
    EXPECT_EQ(file->name, "New file");
}

TEST_F(CommandStore, NothingSelectedSavesNothing) {
    start();
    const auto file = store->files()[0];
    store->closeFile(file);
    ASSERT_EQ(store->selectedFile(), nullptr);
    // Handing the file in explicitly is not enough: closing the only tab cleared the selection,
    // and then nothing is written.
    EXPECT_FALSE(store->saveFile(file));
    EXPECT_FALSE(QFileInfo::exists(file->path));
}

// --- selecting and closing ----------------------------------------------------

TEST_F(CommandStore, SelectFileByIndex) {
    start();
    store->addFile("B");
    int notified = 0;
    QObject::connect(store, &Notifier::changed, [&] { ++notified; });
    // With saveChanges false only the selection moves: listeners hear nothing and the settings
    // still name B, which addFile had selected.
    store->selectFile(0, /*saveChanges=*/false);
    EXPECT_EQ(store->selectedFile(), store->files()[0]);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(settings->state().selectedFile, commandDir() + "B.json");  // not reported

    store->selectFile(1);
    EXPECT_EQ(store->selectedFile(), store->files()[1]);
    EXPECT_EQ(notified, 1);
    store->selectFile(0);
    EXPECT_EQ(settings->state().selectedFile, commandDir() + "New file.json");

    // Two files are open, so 0 and 1 are the valid indexes; one past the end and a negative one
    // are ignored.
    store->selectFile(2);
    store->selectFile(-1);
    EXPECT_EQ(store->selectedFile(), store->files()[0]);
}

struct CloseCase {
    // Indexes into the tabs A, B, C: the one selected first, then the one closed.
    int selected;
    int closed;
    const char* expected;  // nullptr: nothing selected
};

class CloseSelection : public CommandsFixture, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseSelection, MovesToTheTabLeftOfTheClosedOne) {
    start();
    // The start-up tab goes first, so that A, B and C sit at exactly 0, 1 and 2.
    store->closeFile(store->files()[0]);
    store->addFile("A");
    // The case without an expected name keeps A alone, so closing it empties the store.
    if (GetParam().expected) {
        store->addFile("B");
        store->addFile("C");
    }
    store->selectFile(GetParam().selected);
    store->closeFile(store->files()[static_cast<size_t>(GetParam().closed)]);
    if (GetParam().expected) {
        ASSERT_NE(store->selectedFile(), nullptr);
        EXPECT_EQ(store->selectedFile()->name, GetParam().expected);
        EXPECT_EQ(settings->state().openedFiles.size(), 2);
    } else {
        EXPECT_EQ(store->selectedFile(), nullptr);
        EXPECT_FALSE(settings->state().selectedFile.has_value());
        EXPECT_TRUE(settings->state().openedFiles.isEmpty());
    }
}

// The selection lands on index closed - 1 of the remaining tabs, but not below 0, whatever was
// selected before. Closing 2 leaves A, B and selects index 1, B; closing 1 selects index 0, A;
// closing 0 leaves B, C and selects index 0, B.
INSTANTIATE_TEST_SUITE_P(Tabs, CloseSelection,
                         ::testing::Values(CloseCase{0, 0, "B"},  // first: the new first
                                           CloseCase{2, 2, "B"},  // third: the second
                                           CloseCase{1, 1, "A"},
                                           CloseCase{2, 0, "B"},  // moves even if not selected
                                           CloseCase{0, 2, "B"},
                                           CloseCase{0, 0, nullptr}));  // the only tab

// --- editing and auto-save ------------------------------------------------------

TEST_F(CommandStore, EditThatKeepsEveryPayloadMarksNothing) {
    start();
    const auto file = store->files()[0];
    store->changeFileCmdLines(file, {line(1, "AT"), line(2, "B")});
    ASSERT_TRUE(file->changed);
    store->saveFile(file);
    ASSERT_FALSE(file->changed);
    // The first edit started the auto-save delay. It has to run out here, or the check further
    // down could not tell whether the second edit started one.
    ASSERT_TRUE(waitUntil([&] { return !store->autoSavePending(); }, 6000));

    int notified = 0;
    QObject::connect(store, &Notifier::changed, [&] { ++notified; });
    // Only payloads are compared, in order. An edit that keeps them all is dropped whole, so the
    // stored lineNo stays 1 instead of becoming 5.
    store->changeFileCmdLines(file, {line(5, "AT"), line(9, "B")});  // line numbers differ only
    EXPECT_FALSE(file->changed);
    EXPECT_FALSE(store->autoSavePending());
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(file->cmdLines->at(0).lineNo, 1);

    for (const auto& lines :
         {std::vector<CmdLine>{line(1, "AT")}, std::vector<CmdLine>{line(1, "AT"), line(2, "b")}}) {
        // Clears the mark so that each round proves its own edit. The first goes from two lines to
        // one, the second from that one line back to two.
        store->saveFile(file);
        store->changeFileCmdLines(file, lines);
        EXPECT_TRUE(file->changed);
    }
}

TEST_F(CommandStore, AutoSaveWritesEveryChangedFileOnce3SecondsAfterTheLastEdit) {
    start();
    store->addFile("Second");
    const auto a = store->files()[0];
    const auto b = store->files()[1];
    store->changeFileCmdLines(a, {line(1, "A")});
    spinFor(1500);
    // Both files share one delay: this edit at 1.5 s moves the write from 3 s to 4.5 s, for the
    // first file as well.
    store->changeFileCmdLines(b, {line(1, "B")});
    spinFor(2000);  // 3.5 s after the first edit, 2 s after the second
    EXPECT_FALSE(QFileInfo::exists(a->path)) << "the second edit restarts the delay";

    ASSERT_TRUE(
        waitUntil([&] { return QFileInfo::exists(a->path) && QFileInfo::exists(b->path); }, 6000));
    EXPECT_FALSE(a->changed);
    EXPECT_FALSE(b->changed);
    EXPECT_FALSE(store->autoSavePending());
    QFile::remove(a->path);
    QFile::remove(b->path);
    // Longer than the 3 s delay, so a timer still running after the write would have fired by now.
    spinFor(3500);
    EXPECT_FALSE(QFileInfo::exists(a->path));
    EXPECT_FALSE(QFileInfo::exists(b->path));
}

TEST_F(CommandStore, AutoSaveOffLeavesTheFileChanged) {
    start();
    // Switched off before the edit, because changing this setting itself saves changed files and
    // would clear the mark checked below.
    settings->changeAutoSave(false);
    const auto file = store->files()[0];
    store->changeFileCmdLines(file, {line(1, "A")});
    EXPECT_TRUE(file->changed);
    EXPECT_FALSE(store->autoSavePending());
}

}  // namespace
}  // namespace quillon::test
