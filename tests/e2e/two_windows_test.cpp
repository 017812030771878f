// Two windows of the real program on one home and one command file: neither
// overwrites what the other saved without asking, and a tab without unsaved
// changes shows the other window's save by itself.

#include "e2e_fixture.h"

namespace quillon {
namespace {

using test::ProgramFixture;
using test::ProgramRun;

class TwoWindows : public ProgramFixture {
protected:
    void seedHome() {
        file = commandDir() + "cmd.json";
        writeFile(file, R"({"cmdLines":[{"lineNo":1,"payload":"AT"}],"scrollPosition":0.0})");
        // Auto-save off: every write in this test is one the test asked for.
        writeFile(appDir() + "program_settings.json",
                  QStringLiteral(R"({"openedFiles":["%1"],"windowSplit":[0.5,0.5],)"
                                 R"("selectedFile":"%1","autoSave":false,)"
                                 R"("applicationBounds":[0.0,0.0,900.0,700.0]})")
                      .arg(file)
                      .toUtf8());
    }

    std::unique_ptr<ProgramRun> launchSecond() {
        auto second = std::make_unique<ProgramRun>(QStringLiteral(QUILLON_PROGRAM),
                                                   QStringLiteral(QUILLON_X_CLOSE), display.name(),
                                                   home.path());
        second->setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), a11y.sessionAddress());
        EXPECT_TRUE(second->start()) << second->error().toStdString();
        return second;
    }

    test::AccessibleRef find(ProgramRun& program, const QString& role, const QString& name,
                             int timeoutMs = 15000) {
        test::AccessibleRef found;
        test::waitUntil(
            [&] {
                const test::AccessibleRef root = reader->application(program.processId());
                found = root.isNull() ? root : reader->find(root, role, name);
                return !found.isNull() && reader->isShowing(found);
            },
            timeoutMs);
        return found;
    }
    bool clickIn(ProgramRun& program, const QString& role, const QString& name) {
        const test::AccessibleRef found = find(program, role, name);
        return !found.isNull() && program.clickOnScreen(reader->extents(found).center());
    }
    QString editorText(ProgramRun& program) {
        const test::AccessibleRef editor = find(program, "text", "Command editor");
        return editor.isNull() ? QString() : reader->text(editor);
    }
    bool editorShows(ProgramRun& program, const QString& text) {
        return test::waitUntil([&] { return editorText(program) == text; }, 20000);
    }
    // Appends `text` to the end of the editor's text, then optionally saves.
    void append(ProgramRun& program, const QString& text, bool save) {
        ASSERT_TRUE(clickIn(program, "text", "Command editor"));
        ASSERT_TRUE(program.key("ctrl+End"));
        ASSERT_TRUE(program.type(text));
        if (save) {
            ASSERT_TRUE(program.key("ctrl+s"));
        }
    }
    bool diskHolds(const char* payload) {
        const QByteArray expected =
            QByteArray(R"({"cmdLines":[{"lineNo":1,"payload":")") + payload + R"("}])";
        return test::waitUntil([&] { return readFile(file).startsWith(expected); }, 20000);
    }

    QString file;
};

TEST_F(TwoWindows, NeitherOverwritesTheOthersSaveWithoutAsking) {
    seedHome();
    ProgramRun& a = launch();
    ASSERT_TRUE(started);
    ASSERT_TRUE(a.moveWindow(0, 0));
    ASSERT_TRUE(editorShows(a, "AT"));
    std::unique_ptr<ProgramRun> b = launchSecond();
    ASSERT_TRUE(b->isRunning());
    ASSERT_TRUE(b->moveWindow(960, 0));
    ASSERT_TRUE(editorShows(*b, "AT"));

    // B saves; A, without unsaved changes, takes it by itself.
    append(*b, " BBB", true);
    ASSERT_TRUE(diskHolds("AT BBB"));
    ASSERT_TRUE(editorShows(a, "AT BBB")) << editorText(a).toStdString();

    // A edits without saving while B saves again: A's save asks first.
    append(a, " CCC", false);
    ASSERT_TRUE(editorShows(a, "AT BBB CCC"));
    append(*b, " DDD", true);
    ASSERT_TRUE(diskHolds("AT BBB DDD"));
    EXPECT_EQ(editorText(a), "AT BBB CCC");  // A's unsaved changes stay
    ASSERT_TRUE(clickIn(a, "text", "Command editor"));
    ASSERT_TRUE(a.key("ctrl+s"));
    EXPECT_FALSE(find(a, "label", "cmd changed on disk since this window read it.").isNull());
    ASSERT_TRUE(clickIn(a, "push button", "Reload"));
    ASSERT_TRUE(editorShows(a, "AT BBB DDD"));
    ASSERT_TRUE(diskHolds("AT BBB DDD"));

    // After the reload A saves without a question, and B follows.
    append(a, " EEE", true);
    ASSERT_TRUE(diskHolds("AT BBB DDD EEE"));
    ASSERT_TRUE(editorShows(*b, "AT BBB DDD EEE"));

    // Closing both: B's unsaved edit is written, and A, closed after it,
    // does not put back its older copy.
    append(*b, " FFF", false);
    ASSERT_TRUE(b->requestClose());
    ASSERT_TRUE(b->waitForExit(30000)) << b->output().toStdString();
    ASSERT_TRUE(diskHolds("AT BBB DDD EEE FFF"));
    closeAndWait();
    EXPECT_TRUE(diskHolds("AT BBB DDD EEE FFF")) << readFile(file).toStdString();
}

// With "Overwrite" this window's version replaces the other's, and the other
// window, without unsaved changes, then shows it.
TEST_F(TwoWindows, OverwriteReplacesTheOtherWindowsSave) {
    seedHome();
    ProgramRun& a = launch();
    ASSERT_TRUE(started);
    ASSERT_TRUE(a.moveWindow(0, 0));
    ASSERT_TRUE(editorShows(a, "AT"));
    std::unique_ptr<ProgramRun> b = launchSecond();
    ASSERT_TRUE(b->moveWindow(960, 0));
    ASSERT_TRUE(editorShows(*b, "AT"));

    append(a, " MINE", false);
    append(*b, " THEIRS", true);
    ASSERT_TRUE(diskHolds("AT THEIRS"));
    ASSERT_TRUE(clickIn(a, "text", "Command editor"));
    ASSERT_TRUE(a.key("ctrl+s"));
    ASSERT_TRUE(clickIn(a, "push button", "Overwrite"));
    ASSERT_TRUE(diskHolds("AT MINE"));
    EXPECT_TRUE(editorShows(*b, "AT MINE"));

    ASSERT_TRUE(b->requestClose());
    ASSERT_TRUE(b->waitForExit(30000));
    closeAndWait();
    EXPECT_TRUE(diskHolds("AT MINE"));
}

}  // namespace
}  // namespace quillon
