// Two windows of the real program on one home, each with the same command
// file open: one window's edit is never overwritten by the other's save, the
// window that would overwrite it asks first, and a window with nothing unsaved
// takes the other's version by itself.

#include "e2e_fixture.h"

namespace quillon {
namespace {

using test::AccessibleRef;
using test::ProgramFixture;
using test::ProgramRun;
using test::waitUntil;

class TwoWindows : public ProgramFixture {
protected:
    // Drives the other window from here on, brought to the front so clicks
    // and keys land on it.
    void switchWindows() {
        std::swap(run, other);
        std::swap(app, otherApp);
        ASSERT_TRUE(run->bringToFront());
    }

    // The payloads of the file's lines, joined with "\n"; empty while the
    // file is missing or half written.
    QString onDisk() {
        const auto json = readJson(file());
        if (!json || !json->contains("cmdLines")) {
            return {};
        }
        QStringList lines;
        for (const auto& line : (*json)["cmdLines"]) {
            lines << QString::fromStdString(line.value("payload", std::string()));
        }
        return lines.join(u'\n');
    }
    QString file() const { return commandDir() + "New file.json"; }

    AccessibleRef editor() { return widget("text", "Command editor"); }
    QString editorText() { return reader->text(editor()); }

    // A button of the question dialog, once it shows.
    AccessibleRef answer(const QString& name, int timeoutMs = 15000) {
        AccessibleRef found;
        waitUntil(
            [&] {
                found = reader->find(application(), "push button", name);
                return !found.isNull() && reader->isShowing(found);
            },
            timeoutMs);
        return found;
    }
    bool questionAsked() {
        return !label([](const QString& text) {
                    return text == "New file changed on disk since this window read it.";
                }).isEmpty() &&
               !answer("Reload", 100).isNull() && !answer("Overwrite", 100).isNull();
    }

    // The focus into the editor of the run in use, the caret at the end of its text.
    void focusEditorEnd() {
        ASSERT_TRUE(clickOn("text", "Command editor"));
        ASSERT_TRUE(waitUntil([&] { return reader->isFocused(editor()); }, 10000));
        ASSERT_TRUE(run->key("ctrl+End"));
    }
    void typeAtEnd(const QString& text) {
        ASSERT_NO_FATAL_FAILURE(focusEditorEnd());
        ASSERT_TRUE(run->type(text));
    }

    void setAutoSave(bool on) {
        AccessibleRef toggle;
        ASSERT_TRUE(waitUntil([&] {
            toggle = reader->find(application(), [](const QString& role, const QString& name) {
                return name == "Autosave" &&
                       (role == "check box" || role == "toggle button" || role == "push button");
            });
            return !toggle.isNull() && reader->isShowing(toggle);
        }));
        if (reader->isChecked(toggle) != on) {
            // Switching on may ask about the file: the call returns first.
            ASSERT_TRUE(waitUntil([&] { return reader->doAction(toggle, "Toggle"); }, 10000));
        }
        ASSERT_TRUE(waitUntil([&] { return reader->isChecked(toggle) == on; }));
    }

    std::unique_ptr<ProgramRun> other;
    AccessibleRef otherApp;
};

TEST_F(TwoWindows, AnEditFromAnotherWindowIsNeverOverwrittenSilently) {
    // Window A: types into "New file"; auto-save writes it.
    launch();
    ASSERT_TRUE(started);
    ASSERT_FALSE(editor().isNull()) << run->output().toStdString();
    ProgramRun* first = run.get();
    ASSERT_NO_FATAL_FAILURE(typeAtEnd("AAA"));
    ASSERT_TRUE(waitUntil([&] { return onDisk() == "AAA"; }, 20000)) << onDisk().toStdString();
    // A keeps an unsaved edit from here on.
    ASSERT_NO_FATAL_FAILURE(setAutoSave(false));
    ASSERT_NO_FATAL_FAILURE(typeAtEnd("CCC"));
    ASSERT_TRUE(waitUntil([&] { return editorText() == "AAACCC"; }));

    // Window B: a second start on the same home reopens the file and saves "BBB".
    other = std::move(run);
    otherApp = app;
    launch();
    ASSERT_TRUE(started);
    ASSERT_NE(run.get(), first) << "the second run drives the first one's window";
    ASSERT_NE(run->window(), other->window());
    ASSERT_TRUE(run->bringToFront());
    ASSERT_TRUE(waitUntil([&] { return editorText() == "AAA"; }, 30000))
        << editorText().toStdString();
    ASSERT_NO_FATAL_FAILURE(typeAtEnd("BBB"));
    ASSERT_TRUE(run->key("ctrl+s"));
    ASSERT_TRUE(waitUntil([&] { return onDisk() == "AAABBB"; }, 20000)) << onDisk().toStdString();

    // Back in A: its save key asks instead of writing; unanswered, nothing is written.
    switchWindows();
    ASSERT_EQ(run.get(), first);
    EXPECT_EQ(editorText(), "AAACCC") << "an unsaved edit was replaced";
    ASSERT_NO_FATAL_FAILURE(focusEditorEnd());
    ASSERT_TRUE(run->key("ctrl+s"));
    ASSERT_TRUE(waitUntil([&] { return questionAsked(); }, 15000)) << "no question";
    ASSERT_TRUE(run->key("Escape"));
    ASSERT_TRUE(waitForMessage("New file changed on disk: not saved", 15000));
    EXPECT_EQ(onDisk(), "AAABBB");

    // Auto-save switched back on asks again and writes nothing meanwhile;
    // "Reload" takes B's version.
    ASSERT_NO_FATAL_FAILURE(setAutoSave(true));
    ASSERT_TRUE(waitUntil([&] { return questionAsked(); }, 15000)) << "no question";
    EXPECT_EQ(onDisk(), "AAABBB");
    const AccessibleRef reload = answer("Reload");
    ASSERT_TRUE(waitUntil([&] { return reader->doAction(reload, "Press"); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return editorText() == "AAABBB"; }, 15000))
        << editorText().toStdString();
    EXPECT_EQ(onDisk(), "AAABBB");

    // A saves on top of B's edit; B, with nothing unsaved, follows by itself.
    ASSERT_NO_FATAL_FAILURE(typeAtEnd("DDD"));
    ASSERT_TRUE(waitUntil([&] { return onDisk() == "AAABBBDDD"; }, 20000))
        << onDisk().toStdString();
    switchWindows();
    ASSERT_NE(run.get(), first);
    EXPECT_TRUE(waitUntil([&] { return editorText() == "AAABBBDDD"; }, 20000))
        << editorText().toStdString();

    // Both close cleanly, B's edit and A's after it kept.
    closeAndWait();
    switchWindows();
    closeAndWait();
    EXPECT_EQ(onDisk(), "AAABBBDDD");
}

}  // namespace
}  // namespace quillon
