/*
 * Checks the program settings from their JSON document up to the closing of the window. The first
 * tests use the ProgramSettings record alone; the later ones run the settings holder and the
 * command file store through CommandsFixture, with a fake window that plays the user's moves,
 * resizes and closes. Whatever start-up should find, such as a settings file, command documents or
 * a different platform, must be in place before start(). Window bounds reach the state at once but
 * the file later, so tests either wait for the write or trigger something that has to complete it.
 */
#include "support/commands_fixture.h"

#include "model/program_settings.h"
#include "support/file_write_counter.h"

#include <optional>

namespace quillon::test {
namespace {

// A command file without lines is written with null for cmdLines, not with an empty list.
constexpr char kEmptyDoc[] = R"({"cmdLines":null,"scrollPosition":0.0})";
// The document expected for a file whose single line is line(1, "AT").
constexpr char kOneLineDoc[] = R"({"cmdLines":[{"lineNo":1,"payload":"AT"}],"scrollPosition":0.0})";

// --- the record and its file ---------------------------------------------------

TEST(ProgramSettingsDocument, DefaultsAndBoundsAreWrittenExactly) {
    ProgramSettings settings;
    // selectedFile is written as null when unset, but applicationBounds is left out altogether
    // until there are bounds.
    EXPECT_EQ(
        settings.toDocument(),
        QByteArray(
            R"({"openedFiles":[],"windowSplit":[0.5,0.5],"selectedFile":null,"autoSave":true})"));
    settings.openedFiles = {"/c/a.json", "/c/b.json"};
    settings.windowSplit = {0.25, 0.75};
    settings.selectedFile = "/c/b.json";
    settings.autoSave = false;
    settings.applicationBounds = QRectF(100, 50, 800, 600);
    EXPECT_EQ(settings.toDocument(),
              QByteArray(R"({"openedFiles":["/c/a.json","/c/b.json"],"windowSplit":[0.25,0.75],)"
                         R"("selectedFile":"/c/b.json","autoSave":false,)"
                         R"("applicationBounds":[100.0,50.0,800.0,600.0]})"));
    EXPECT_EQ(ProgramSettings::fromDocument(settings.toDocument()), settings);

    // copyWith replaces autoSave and keeps the other fields: switching it to true and back to
    // false gives a record equal to the one it started from.
    const ProgramSettings copy = settings.copyWith(true);
    EXPECT_TRUE(copy.autoSave);
    EXPECT_EQ(copy.copyWith(false), settings);
}

// One document and what reading it gives. When readable is false the last two fields are not
// looked at.
struct SettingsCase {
    const char* document;
    bool readable;
    bool autoSave;
    std::optional<QRectF> bounds;
};

class ProgramSettingsReading : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(ProgramSettingsReading, MissingKeysDefaultWrongTypesReject) {
    const auto& c = GetParam();
    // A rejected document throws and yields no record, so there is nothing left to compare.
    if (!c.readable) {
        EXPECT_THROW(ProgramSettings::fromDocument(c.document), std::runtime_error) << c.document;
        return;
    }
    const ProgramSettings s = ProgramSettings::fromDocument(c.document);
    EXPECT_EQ(s.autoSave, c.autoSave) << c.document;
    EXPECT_EQ(s.applicationBounds, c.bounds) << c.document;
}

// Missing keys and nulls fall back to the defaults, while a wrong type rejects the whole document.
// That is strict down to the number type: windowSplit [1,0] is refused because its entries are
// integers. Bounds need their four numbers, so a list of three is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Files, ProgramSettingsReading,
    ::testing::Values(
        SettingsCase{R"({})", true, true, std::nullopt},
        SettingsCase{R"({"openedFiles":null,"windowSplit":null,"autoSave":null})", true, true, {}},
        SettingsCase{R"({"autoSave":false})", true, false, {}},
        SettingsCase{R"({"applicationBounds":[100.0,50.0,800.0,600.0]})", true, true,
                     QRectF(100, 50, 800, 600)},
        SettingsCase{R"({"autoSave":"true"})", false, true, {}},
        SettingsCase{R"({"openedFiles":"a"})", false, true, {}},
        SettingsCase{R"({"openedFiles":[1]})", false, true, {}},
        SettingsCase{R"({"windowSplit":[1,0]})", false, true, {}},
        SettingsCase{R"({"selectedFile":3})", false, true, {}},
        SettingsCase{R"({"applicationBounds":[1.0,2.0,3.0]})", false, true, {}},
        SettingsCase{R"({"applicationBounds":"x"})", false, true, {}},
        SettingsCase{R"(nope)", false, true, {}}));

// --- the holder at start-up --------------------------------------------------------

using ProgramSettingsStartup = CommandsFixture;

TEST_F(ProgramSettingsStartup, FirstStartOpensNewFileAndWritesTheSettings) {
    start();
    // The window must not close by itself, because the holder has to write the settings and files
    // before it destroys the window.
    EXPECT_TRUE(tp.window->preventClose);
    // Nothing was stored about bounds, so the window is left where the platform put it.
    EXPECT_EQ(tp.window->setBoundsCalls, 0);
    EXPECT_TRUE(settings->state().autoSave);
    EXPECT_EQ(settings->state().windowSplit, (QList<double>{0.5, 0.5}));
    EXPECT_EQ(openNames(), std::vector<QString>{"New file"});
    EXPECT_EQ(store->selectedFile(), store->files()[0]);
    const QString path = commandDir() + "New file.json";
    // The new file is recorded by its full path, both as opened and as selected. No
    // applicationBounds key appears, since the window has not been moved.
    EXPECT_EQ(readFile(settingsPath()), QByteArray(R"({"openedFiles":[")") + path.toUtf8() +
                                            R"("],"windowSplit":[0.5,0.5],"selectedFile":")" +
                                            path.toUtf8() + R"(","autoSave":true})");
}

TEST_F(ProgramSettingsStartup, StoredSettingsAreAppliedAndBoundsRestored) {
    // autoSave is left out on purpose, to show that a partial document is applied with the default
    // for the missing key.
    writeFile(settingsPath(),
              R"({"windowSplit":[0.3,0.7],"applicationBounds":[100.0,50.0,800.0,600.0]})");
    start();
    EXPECT_TRUE(settings->state().autoSave);
    EXPECT_EQ(settings->state().windowSplit, (QList<double>{0.3, 0.7}));
    EXPECT_EQ(tp.window->bounds(), QRectF(100, 50, 800, 600));
    EXPECT_EQ(tp.window->setBoundsCalls, 1);
}

TEST_F(ProgramSettingsStartup, UnreadableSettingsKeepAllDefaultsAndAreLogged) {
    // The split and the file list are valid here, yet the text in autoSave rejects the document as
    // a whole. The split therefore stays 0.5 / 0.5 and /x is not opened.
    writeFile(settingsPath(), R"({"autoSave":"yes","windowSplit":[0.2,0.8],"openedFiles":["/x"]})");
    start();
    EXPECT_EQ(settings->state().windowSplit, (QList<double>{0.5, 0.5}));
    EXPECT_EQ(tp.window->setBoundsCalls, 0);
    EXPECT_EQ(openNames(), std::vector<QString>{"New file"});
    EXPECT_NE(log().find("[error]"), std::string::npos);
    EXPECT_NE(log().find(settingsPath().toStdString()), std::string::npos);
}

TEST_F(ProgramSettingsStartup, RemembersFilesSkipsMissingOnesAndRestoresTheSelection) {
    // A is listed in the settings but not created on disk, so it is the one to be skipped.
    const QString a = commandDir() + "A.json", b = commandDir() + "B.json",
                  c = commandDir() + "C.json";
    writeFile(b, kOneLineDoc);
    writeFile(c, kEmptyDoc);
    ProgramSettings stored;
    stored.openedFiles = {a, b, c};
    stored.selectedFile = b;
    writeFile(settingsPath(), stored.toDocument());
    // What a tab bar or editor watching the store sees last.
    makeRegistry(tp.platform());
    // Read and connected before start(), so the observer is already listening when the files are
    // opened and the selection is restored.
    CommandFileNotifier* watched = registry->read(commandProvider);
    std::shared_ptr<CommandFile> seen;
    QObject::connect(watched, &Notifier::changed, [&] { seen = watched->selectedFile(); });
    start();
    EXPECT_EQ(openNames(), (std::vector<QString>{"B", "C"}));
    // B is second in the stored list but first in the store, because A was skipped.
    EXPECT_EQ(store->selectedFile(), store->files()[0]);
    EXPECT_EQ(seen, store->files()[0]) << "the restored selection was never announced";
    EXPECT_TRUE(host.texts.isEmpty());
    // Restoring the selection is no change of it: the settings file is as it was.
    EXPECT_EQ(readFile(settingsPath()), stored.toDocument());
}

TEST_F(ProgramSettingsStartup, BrokenRememberedDocumentIsLoggedAndTheOthersStillOpen) {
    const QString a = commandDir() + "A.json", b = commandDir() + "B.json",
                  c = commandDir() + "C.json";
    writeFile(a, kOneLineDoc);
    // Valid JSON, but the line has no payload, so the document fails at a later stage than the one
    // below, which does not parse.
    writeFile(b, R"({"cmdLines":[{"lineNo":1}],"scrollPosition":0.0})");
    writeFile(c, "not json");
    ProgramSettings stored;
    // The good file stands between two broken ones, so opening has to carry on after a failure.
    // The remembered selection is one of the broken files.
    stored.openedFiles = {b, a, c};
    stored.selectedFile = c;
    writeFile(settingsPath(), stored.toDocument());
    start();
    EXPECT_EQ(openNames(), std::vector<QString>{"A"});
    // The selected file C could not be opened, so the selection falls on A, the one file that is
    // open.
    EXPECT_EQ(store->selectedFile(), store->files()[0]);
    EXPECT_NE(log().find(b.toStdString()), std::string::npos);
    EXPECT_NE(log().find(c.toStdString()), std::string::npos);
    EXPECT_NE(log().find("[error]"), std::string::npos);
    store->addFile("X");  // the store stays usable
    // A and the X just added.
    EXPECT_EQ(store->files().size(), 2u);
}

TEST_F(ProgramSettingsStartup, WorksWithoutAWindow) {
    Platform platform = tp.platform();
    // Clears the window in a local copy of the platform. The registry has to be made from this
    // copy before start(), otherwise the fixture's window would be in use.
    platform.window.reset();
    makeRegistry(platform);
    start();
    // Called directly, as there is no window to send these events. Both have to cope with the
    // missing window, and the close still writes the command file.
    settings->onWindowMoved();
    settings->onWindowClose();
    EXPECT_FALSE(settings->state().applicationBounds.has_value());
    EXPECT_EQ(readFile(commandDir() + "New file.json"), kEmptyDoc);
}

// --- changes while running -------------------------------------------------------

TEST_F(ProgramSettingsStartup, FieldChangesSaveWithoutNotifying) {
    start();
    int notified = 0;
    QObject::connect(settings, &Notifier::changed, [&] { ++notified; });
    // Kept to compare identity. The field changes below are made inside this same record, so
    // value() stays equal while the file on disk changes; changeAutoSave, by contrast, puts a new
    // record in place.
    const auto record = settings->value();
    settings->changeWindowSplit({0.4, 0.6});
    settings->changeOpenedFiles({"/p/x.json"});
    settings->changeSelectedFile(std::nullopt);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(settings->value(), record);
    EXPECT_EQ(readFile(settingsPath()),
              QByteArray(R"({"openedFiles":["/p/x.json"],"windowSplit":[0.4,0.6],)"
                         R"("selectedFile":null,"autoSave":true})"));
}

// --- window bounds ---------------------------------------------------------------------

class WindowBounds : public CommandsFixture {
protected:
    // Reads and parses the file afresh on each call, so a waitUntil around it notices a write as
    // soon as it lands. A settings file without bounds gives nullopt.
    std::optional<QRectF> boundsOnDisk() {
        return ProgramSettings::fromDocument(readFile(settingsPath())).applicationBounds;
    }
    // A drag: moves and resizes, each followed by a turn of the event loop.
    QRectF drag(int steps) {
        QRectF bounds;
        for (int i = 0; i < steps; ++i) {
            bounds = QRectF(10 + i, 20 + i / 2, 640 + i, 480);
            if (i % 2 == 0) {
                tp.window->userMoveTo(bounds);
            } else {
                tp.window->userResize(bounds);
            }
            // Gives timers and queued work a chance to run between steps, as they would during a
            // real drag.
            QCoreApplication::processEvents();
        }
        return bounds;
    }
};

TEST_F(WindowBounds, MovesAndResizesAreKeptAtOnceAndWritten) {
    start();
    tp.window->userMoveTo(QRectF(10, 20, 640, 480));
    EXPECT_EQ(settings->state().applicationBounds, QRectF(10, 20, 640, 480));
    // The state was right immediately, but the write is deferred, so the file has to be waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return boundsOnDisk() == QRectF(10, 20, 640, 480); }));
    tp.window->userResize(QRectF(10, 20, 1024, 768));
    EXPECT_EQ(settings->state().applicationBounds, QRectF(10, 20, 1024, 768));
    ASSERT_TRUE(waitUntil([&] { return boundsOnDisk() == QRectF(10, 20, 1024, 768); }));
}

TEST_F(WindowBounds, ABurstOfMovesWritesTheFileAFewTimesEndingWithTheLastBounds) {
    start();
    // Created after start() so that the write made at start-up is not counted.
    FileWriteCounter writes(settingsPath());
    ASSERT_TRUE(writes.error().isEmpty()) << writes.error().toStdString();
    const QRectF last = drag(100);
    // The file is not read until the pending write is done; before that it may hold bounds from
    // the middle of the drag.
    ASSERT_TRUE(waitUntil([&] { return !settings->isBoundsWritePending(); }));
    EXPECT_EQ(boundsOnDisk(), last);
    // A hundred changes may cost from one to three writes. The lower limit makes sure the counter
    // saw the file being written at all.
    EXPECT_GE(writes.count(), 1);
    EXPECT_LE(writes.count(), 3);
}

TEST_F(WindowBounds, ClosingInTheMiddleOfABurstWritesTheLastBounds) {
    start();
    const QRectF last = drag(50);
    // No waiting here: the close itself has to write the bounds that are still pending, because
    // the window is gone afterwards.
    tp.window->userClose();
    EXPECT_EQ(boundsOnDisk(), last);
    EXPECT_FALSE(settings->isBoundsWritePending());
    EXPECT_EQ(tp.window->destroyCalls, 1);
}

TEST_F(WindowBounds, OtherSettingsWrittenMeanwhileCarryTheBoundsAlong) {
    start();
    const QRectF last = drag(10);
    // Saving another field writes the whole record, newest bounds included. That makes the
    // deferred write needless, so none may be left pending.
    settings->changeWindowSplit({0.25, 0.75});
    EXPECT_EQ(boundsOnDisk(), last);
    EXPECT_FALSE(settings->isBoundsWritePending());
}

TEST_F(WindowBounds, BoundsStillWaitingAreWrittenWhenTheHolderGoes) {
    start();
    const QRectF last = drag(10);
    // Without a write still pending the rest would prove nothing, as the bounds would already be
    // on disk.
    ASSERT_TRUE(settings->isBoundsWritePending());
    // Destroys the holder along with the registry. The settings pointer must not be used after
    // this, so just the file is checked.
    registry.reset();
    EXPECT_EQ(boundsOnDisk(), last);
}

TEST_F(ProgramSettingsStartup, ChangeAutoSaveWritesChangedFilesFirstThenReplacesTheRecord) {
    start();
    store->addFile("Second");
    store->addFile("Untouched");
    // Index 0 is the file opened at start-up, 1 is Second and 2 is Untouched. The first two are
    // edited below.
    const auto a = store->files()[0];
    const auto b = store->files()[1];
    store->changeFileCmdLines(a, {line(1, "AT")});
    store->changeFileCmdLines(b, {line(1, "AT")});
    int notified = 0;
    QObject::connect(settings, &Notifier::changed, [&] { ++notified; });
    const auto before = settings->value();

    settings->changeAutoSave(false);

    // Read straight after the call without waiting, so the edited files must be on disk by the
    // time changeAutoSave returns. The unedited third file is not created.
    EXPECT_EQ(readFile(a->path), kOneLineDoc);
    EXPECT_EQ(readFile(b->path), kOneLineDoc);
    EXPECT_FALSE(QFileInfo::exists(store->files()[2]->path));
    EXPECT_FALSE(a->changed);
    // Here the record itself is replaced, which goes with the single notification expected below.
    EXPECT_NE(settings->value(), before);
    EXPECT_FALSE(settings->state().autoSave);
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(ProgramSettings::fromDocument(readFile(settingsPath())).autoSave);
}

// --- closing the window ---------------------------------------------------------------

TEST_F(ProgramSettingsStartup, CloseWritesSettingsAndEveryFileThenDestroysTheWindow) {
    start();
    // Switched off before the edit, so that the edited file found on disk below is the work of the
    // close.
    settings->changeAutoSave(false);
    store->addFile("Edited");
    store->changeFileCmdLines(store->files()[1], {line(1, "AT")});
    tp.window->setBounds(QRectF(5, 6, 700, 500));

    tp.window->userClose();

    EXPECT_EQ(tp.window->destroyCalls, 1);
    EXPECT_EQ(readFile(commandDir() + "New file.json"), kEmptyDoc);  // never edited, still written
    EXPECT_EQ(readFile(commandDir() + "Edited.json"), kOneLineDoc);
    const ProgramSettings written = ProgramSettings::fromDocument(readFile(settingsPath()));
    // The list follows the order of the files in the store.
    EXPECT_EQ(written.openedFiles,
              (QStringList{commandDir() + "New file.json", commandDir() + "Edited.json"}));
    EXPECT_EQ(written.applicationBounds, QRectF(5, 6, 700, 500));
    EXPECT_FALSE(written.autoSave);
}

TEST_F(ProgramSettingsStartup, CloseStillDestroysTheWindowWhenWritesFail) {
    start();
    // Edited while the folder still exists, so the close has a changed file that it must try to
    // write.
    store->changeFileCmdLines(store->files()[0], {line(1, "AT")});
    // The command folder and the settings file replaced by things that cannot be written.
    QDir(commandDir()).removeRecursively();
    writeFile(tp.documents->path() + "/quillon2/commands", "not a folder");
    QFile::remove(settingsPath());
    // A folder with something inside now stands at the settings path, so no file can be opened or
    // put there.
    QDir().mkpath(settingsPath() + "/blocked");

    tp.window->userClose();

    // With preventClose set, a failed write that stopped the close would leave a window the user
    // could not get rid of.
    EXPECT_EQ(tp.window->destroyCalls, 1);
    EXPECT_NE(log().find("[error]"), std::string::npos);
    // Both paths are in the log, so the failure of one write did not keep the other from being
    // tried.
    EXPECT_NE(log().find((commandDir() + "New file.json").toStdString()), std::string::npos);
    EXPECT_NE(log().find(settingsPath().toStdString()), std::string::npos);
}

}  // namespace
}  // namespace quillon::test
