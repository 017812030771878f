// The real program running a command file as a sequence against a scripted
// device on 127.0.0.1: "Run Sequence" (F5) starts it, the strip shows the
// line, what it waits for and the time left, "Stop" ends it with a message;
// run again to the end, the message says it passed.
// Controls are found and the screen read through the accessibility bus;
// clicks and keys are real.

#include "e2e_fixture.h"
#include "support/scripted_peer.h"

namespace quillon {
namespace {

using test::ProgramFixture;

class SequenceRun : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(peer.isListening());
        seedTcpLink(peer.port());
    }

    void launchConnected() {
        launch();
        ASSERT_TRUE(started);
        ASSERT_FALSE(application().isNull()) << "the window never reached the accessibility bus\n"
                                             << run->output().toStdString();
        ASSERT_FALSE(widget("text", "Command editor").isNull());
        ASSERT_TRUE(clickOn("push button", "Connect"));
        ASSERT_TRUE(test::waitUntil([&] { return peer.hasClient(); }, 20000))
            << "the program did not connect\n"
            << run->output().toStdString();
    }
    // Types `lines` into the editor, one below the other, sending nothing.
    void typeScript(const QStringList& lines) {
        ASSERT_TRUE(clickOn("text", "Command editor"));
        ASSERT_TRUE(run->key("ctrl+a"));
        ASSERT_TRUE(run->key("Delete"));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                ASSERT_TRUE(run->key("shift+Return"));
            }
            ASSERT_TRUE(run->type(lines[i]));
        }
    }
    // The name of the first widget whose name starts with `prefix`, once there.
    QString nameStartingWith(const QString& prefix, int timeoutMs = 15000) {
        QString name;
        test::waitUntil(
            [&] {
                reader->find(application(), [&](const QString&, const QString& n) {
                    if (n.startsWith(prefix)) {
                        name = n;
                        return true;
                    }
                    return false;
                });
                return !name.isEmpty();
            },
            timeoutMs);
        return name;
    }

    test::ScriptedPeer peer;
};

TEST_F(SequenceRun, RunSequenceShowsTheStripAndStopEndsIt) {
    peer.answer("VER", {"V1"});
    launchConnected();
    typeScript({"VER", "#! expect V1", "#! expect NEVER within 60000", "NEXT"});
    // "Run Sequence" by its shortcut, F5 (the context menu's item itself is
    // checked on real widgets: the popup menu does not reach this bus).
    ASSERT_TRUE(run->key("F5"));
    ASSERT_TRUE(test::waitUntil([&] { return peer.commands().size() == 1; }, 20000));
    const QString status = nameStartingWith("Line 3: waiting for \u201CNEVER\u201D");
    EXPECT_FALSE(status.isEmpty()) << "the strip does not show the step";
    EXPECT_TRUE(status.contains(" s left")) << status.toStdString();
    ASSERT_TRUE(clickOn("push button", "Stop"));
    EXPECT_TRUE(waitForMessage("Sequence stopped at line 3", 20000)) << message().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return !showing("push button", "Stop"); }, 10000));
    test::spinFor(300);
    EXPECT_EQ(peer.commands(), QList<QByteArray>{"VER"});

    // F5 runs the whole file again; this time the device answers all.
    peer.answer("NEXT", {"DONE"});
    typeScript({"VER", "#! expect V1", "NEXT", "#! expect DONE"});
    ASSERT_TRUE(run->key("F5"));
    EXPECT_TRUE(test::waitUntil([&] { return message().startsWith("Sequence passed in "); }, 20000))
        << message().toStdString();
    EXPECT_EQ(peer.commands(), (QList<QByteArray>{"VER", "VER", "NEXT"}));
    closeAndWait();
}

}  // namespace
}  // namespace quillon
