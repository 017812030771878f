// A command file changed on disk by another window or program: it is never
// overwritten without the user's answer, and a tab without unsaved changes
// takes the new contents by itself.
#include "support/commands_fixture.h"

#include <QSaveFile>

#include <functional>

namespace quillon::test {
namespace {

constexpr char kTheirs[] = R"({"cmdLines":[{"lineNo":1,"payload":"THEIRS"}],"scrollPosition":0.0})";

using Answer = CommandFileNotifier::DiskAnswer;

class DiskChange : public CommandsFixture {
public:
    using CommandsFixture::settings;
    using CommandsFixture::store;
    using CommandsFixture::tp;

    // A started store showing "mine.json", read from disk with one line.
    void openMine() {
        writeFile(path(), R"({"cmdLines":[{"lineNo":1,"payload":"AT"}],"scrollPosition":0.0})");
        start();
        ASSERT_TRUE(store->openFile(path()));
        mine = store->selectedFile();
        store->setDiskQuestion([this](const QString& text) {
            questions.append(text);
            return answer;
        });
    }
    QString path() const { return commandDir() + "mine.json"; }
    void edit(const char* payload) { store->changeFileCmdLines(mine, {line(1, payload)}); }
    // Another program replaces the document the way editors do: a rename.
    static void rewriteElsewhere(const QString& target, const QByteArray& bytes) {
        QSaveFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        ASSERT_TRUE(f.commit());
    }
    QByteArray firstPayload() const {
        return mine->cmdLines && !mine->cmdLines->empty() ? mine->cmdLines->front().payload
                                                          : QByteArray("<none>");
    }

    std::shared_ptr<CommandFile> mine;
    Answer answer = Answer::none;
    QStringList questions;
};

// Each way of writing a file, after the document changed elsewhere while this
// window had unsaved changes, with each answer.
TEST_F(DiskChange, EveryWriteAsksBeforeReplacingAChangeMadeElsewhere) {
    struct Write {
        const char* name;
        std::function<bool(DiskChange&)> run;
    };
    const Write writes[] = {
        {"save key", [](DiskChange& t) { return t.store->saveFile(t.mine, false, t.mine->path); }},
        {"save as onto its own document",
         [](DiskChange& t) {
             t.tp.dialogs->saveAnswers.push_back(t.mine->path);
             return t.store->saveFile(t.mine, true);
         }},
        {"close question", [](DiskChange& t) { return t.store->saveFile(t.mine); }},
        {"switching auto-save",
         [](DiskChange& t) {
             t.settings->changeAutoSave(!t.settings->state().autoSave);
             return !t.mine->changed;
         }},
    };
    const struct {
        Answer answer;
        QByteArray disk;
        QByteArray shown;
        bool changed;
    } answers[] = {
        {Answer::reload, kTheirs, "THEIRS", false},
        {Answer::overwrite, R"({"cmdLines":[{"lineNo":1,"payload":"MINE"}],"scrollPosition":0.0})",
         "MINE", false},
        {Answer::none, kTheirs, "MINE", true},
    };
    openMine();
    for (const Write& w : writes) {
        for (const auto& a : answers) {
            SCOPED_TRACE(std::string(w.name) + " / answer " + std::to_string(int(a.answer)));
            writeFile(path(), R"({"cmdLines":[{"lineNo":1,"payload":"AT"}],"scrollPosition":0.0})");
            ASSERT_TRUE(store->reloadFile(mine));
            edit("MINE");
            rewriteElsewhere(path(), kTheirs);
            questions.clear();
            host.texts.clear();
            answer = a.answer;

            w.run(*this);

            ASSERT_EQ(questions.size(), 1);
            EXPECT_EQ(questions[0], "mine changed on disk since this window read it.");
            EXPECT_EQ(readFile(path()), a.disk);
            EXPECT_EQ(firstPayload(), a.shown);
            EXPECT_EQ(mine->changed, a.changed);
            EXPECT_EQ(host.count("mine changed on disk: not saved"),
                      a.answer == Answer::none ? 1 : 0);
        }
    }
}

TEST_F(DiskChange, OwnWritesAndAMereTouchAskNothing) {
    openMine();
    edit("ONE");
    EXPECT_TRUE(store->saveFile(mine));
    edit("TWO");
    EXPECT_TRUE(store->saveFile(mine, false, mine->path));
    // Same bytes, newer time: nothing changed.
    QFile touched(path());
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                    QFileDevice::FileModificationTime));
    touched.close();
    edit("THREE");
    EXPECT_TRUE(store->saveFile(mine));
    EXPECT_TRUE(questions.isEmpty()) << questions.join('|').toStdString();
    EXPECT_TRUE(readFile(path()).contains("THREE"));
}

// Same size, same second: only the bytes tell.
TEST_F(DiskChange, ARewriteOfTheSameSizeIsSeen) {
    openMine();
    const QDateTime stamp = QFileInfo(path()).lastModified();
    writeFile(path(), R"({"cmdLines":[{"lineNo":1,"payload":"XY"}],"scrollPosition":0.0})");
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    f.close();
    edit("MINE");
    EXPECT_FALSE(store->saveFile(mine));
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(readFile(path()).contains("XY"));
}

TEST_F(DiskChange, AutoSavePausesForThatFileUntilAnswered) {
    openMine();
    store->addFile("other");
    auto other = store->selectedFile();
    store->selectFile(0);
    edit("MINE");
    store->changeFileCmdLines(other, {line(1, "OTHER")});
    rewriteElsewhere(path(), kTheirs);

    ASSERT_TRUE(waitUntil([&] { return !other->changed; }, 8000));  // the other file is saved
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(host.count("mine changed on disk: not saved"), 1);
    EXPECT_EQ(readFile(path()), kTheirs);
    EXPECT_TRUE(mine->changed);

    // Further edits neither write nor ask again while no answer was given.
    edit("MINE 2");
    EXPECT_TRUE(store->autoSavePending());
    ASSERT_TRUE(waitUntil([&] { return !store->autoSavePending(); }, 8000));
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(readFile(path()), kTheirs);

    // The save key asks again; "Overwrite" writes and auto-save resumes.
    answer = Answer::overwrite;
    EXPECT_TRUE(store->saveFile(mine, false, mine->path));
    EXPECT_EQ(questions.size(), 2);
    EXPECT_TRUE(readFile(path()).contains("MINE 2"));
    edit("MINE 3");
    ASSERT_TRUE(waitUntil([&] { return !mine->changed; }, 8000));
    EXPECT_TRUE(readFile(path()).contains("MINE 3"));
    EXPECT_EQ(questions.size(), 2);
}

TEST_F(DiskChange, WithoutSomeoneToAskNothingIsOverwritten) {
    openMine();
    store->setDiskQuestion({});
    edit("MINE");
    rewriteElsewhere(path(), kTheirs);
    EXPECT_FALSE(store->saveFile(mine));
    EXPECT_EQ(readFile(path()), kTheirs);
    EXPECT_TRUE(mine->changed);
}

// The watcher: an unchanged tab takes each new version, also after the
// rename of an atomic write has ended the watch on the old file.
TEST_F(DiskChange, AnUnchangedTabTakesEachNewVersionByItself) {
    openMine();
    int reloads = 0;
    QObject::connect(store, &CommandFileNotifier::fileReloaded, [&] { ++reloads; });
    for (const char* payload : {"FIRST", "SECOND", "THIRD"}) {
        SCOPED_TRACE(payload);
        rewriteElsewhere(path(), QByteArray(R"({"cmdLines":[{"lineNo":1,"payload":")") + payload +
                                     R"("}],"scrollPosition":0.0})");
        ASSERT_TRUE(waitUntil([&] { return firstPayload() == payload; }));
        EXPECT_FALSE(mine->changed);
    }
    // Written in place too.
    writeFile(path(), kTheirs);
    ASSERT_TRUE(waitUntil([&] { return firstPayload() == "THEIRS"; }));
    EXPECT_EQ(reloads, 4);
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(DiskChange, ATabWithUnsavedChangesKeepsThemWhenTheDiskChanges) {
    openMine();
    edit("MINE");
    rewriteElsewhere(path(), kTheirs);
    spinFor(300);  // the watcher has had its look
    EXPECT_EQ(firstPayload(), "MINE");
    EXPECT_TRUE(mine->changed);
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(DiskChange, ADamagedDocumentIsNotTakenAndNotOverwrittenUnasked) {
    openMine();
    rewriteElsewhere(path(), "{\"cmdLines\":[");
    spinFor(300);
    EXPECT_EQ(firstPayload(), "AT");
    // Closing the window: the file has no unsaved changes, but the disk's
    // version cannot be taken, so the user is asked.
    answer = Answer::none;
    tp.window->userClose();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(readFile(path()), "{\"cmdLines\":[");
}

TEST_F(DiskChange, ClosingTheWindowNeverReplacesAChangeMadeElsewhere) {
    openMine();
    store->addFile("fresh");  // never written by this window
    auto fresh = store->selectedFile();
    store->changeFileCmdLines(fresh, {line(1, "FRESH")});
    writeFile(fresh->path, kTheirs);    // made elsewhere meanwhile
    rewriteElsewhere(path(), kTheirs);  // "mine" is unchanged here

    answer = Answer::none;
    tp.window->userClose();
    // Unchanged "mine" took the disk's version without a question; "fresh"
    // was asked about and, unanswered, keeps the window open.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith("fresh changed on disk"));
    EXPECT_EQ(readFile(path()), kTheirs);
    EXPECT_EQ(readFile(fresh->path), kTheirs);
    EXPECT_EQ(tp.window->destroyCalls, 0);

    answer = Answer::overwrite;
    tp.window->userClose();
    EXPECT_TRUE(readFile(fresh->path).contains("FRESH"));
    EXPECT_EQ(readFile(path()), kTheirs);
    EXPECT_EQ(tp.window->destroyCalls, 1);
}

// A document deleted on disk while its tab is open: said once, marked, and
// written again only by the user's save, never by auto-save or by closing
// the window with nothing unsaved.
class DeletedDocument : public DiskChange, public ::testing::WithParamInterface<bool> {};

TEST_P(DeletedDocument, IsWrittenAgainOnlyByTheUsersSave) {
    const bool editAfter = GetParam();  // an edit after the deletion starts auto-save
    const QString deleted =
        "mine.json was deleted on disk: it stays open and is written again only when you save it";
    openMine();
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(waitUntil([&] { return mine->goneFromDisk; }));
    EXPECT_EQ(host.count(deleted), 1);
    EXPECT_NE(log().find("mine.json was deleted on disk"), std::string::npos);
    if (editAfter) {
        edit("MINE");
        ASSERT_TRUE(store->autoSavePending());
        ASSERT_TRUE(waitUntil([&] { return !store->autoSavePending(); }, 8000));
        EXPECT_TRUE(mine->changed);
        settings->changeAutoSave(false);  // which saves the other changed files
        EXPECT_TRUE(mine->changed);
    } else {
        // Closing the window with nothing unsaved leaves it deleted.
        tp.window->userClose();
        EXPECT_EQ(tp.window->destroyCalls, 1);
    }
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_EQ(host.count(deleted), 1);  // said once
    EXPECT_TRUE(questions.isEmpty());

    // The save key writes it again, and it is watched as before.
    EXPECT_TRUE(store->saveFile(mine, false, mine->path));
    EXPECT_TRUE(QFileInfo::exists(path()));
    EXPECT_FALSE(mine->goneFromDisk);
    rewriteElsewhere(path(), kTheirs);
    ASSERT_TRUE(waitUntil([&] { return firstPayload() == "THEIRS"; }));
}

INSTANTIATE_TEST_SUITE_P(UnchangedOrEdited, DeletedDocument, ::testing::Bool());

// Closing the window with unsaved edits of a deleted file keeps them: the
// edits are written, as closing writes every file.
TEST_F(DiskChange, ClosingTheWindowKeepsUnsavedEditsOfADeletedFile) {
    openMine();
    edit("MINE");
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(waitUntil([&] { return mine->goneFromDisk; }));
    tp.window->userClose();
    EXPECT_TRUE(readFile(path()).contains("MINE"));
    EXPECT_EQ(tp.window->destroyCalls, 1);
}

// A document renamed within its folder is followed: the tab takes the new
// name and path, the old name is not written again, and the program
// settings remember the new path. Told from a deletion by the file's
// identity (device and inode), so a copy under another name is not followed.
TEST_F(DiskChange, ADocumentRenamedInItsFolderIsFollowed) {
    openMine();
    edit("MINE");  // unsaved edits go along
    const QString renamed = commandDir() + "renamed.json";
    QFile::copy(path(), commandDir() + "a copy.json");
    ASSERT_TRUE(QFile::rename(path(), renamed));
    ASSERT_TRUE(waitUntil([&] { return mine->path == renamed; }));
    EXPECT_EQ(mine->name, "renamed");
    EXPECT_FALSE(mine->goneFromDisk);
    EXPECT_EQ(host.count("mine.json was renamed to renamed.json on disk: its tab follows it"), 1);
    EXPECT_TRUE(settings->state().openedFiles.contains(renamed));
    EXPECT_FALSE(settings->state().openedFiles.contains(path()));
    EXPECT_EQ(settings->state().selectedFile, std::optional<QString>(renamed));

    ASSERT_TRUE(waitUntil([&] { return !store->autoSavePending(); }, 8000));
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_TRUE(readFile(renamed).contains("MINE"));
    tp.window->userClose();
    EXPECT_FALSE(QFileInfo::exists(path()));
}

// Moved out of its folder: not followed, it counts as deleted.
TEST_F(DiskChange, ADocumentMovedToAnotherFolderCountsAsDeleted) {
    openMine();
    QDir().mkpath(appDir() + "elsewhere");
    ASSERT_TRUE(QFile::rename(path(), appDir() + "elsewhere/mine.json"));
    ASSERT_TRUE(waitUntil([&] { return mine->goneFromDisk; }));
    EXPECT_EQ(mine->path, path());
    tp.window->userClose();
    EXPECT_FALSE(QFileInfo::exists(path()));
}

}  // namespace
}  // namespace quillon::test
