// The tag tally in the real program: a scripted reader on 127.0.0.1 answers
// an inventory command with three tag lines; after five inventories the tag
// panel, opened with its toggle, reads "3 tags, 15 reads", and "Export tags"
// writes a CSV with three rows of count 5 into the folder the dialog shows.

#include "e2e_fixture.h"
#include "support/scripted_peer.h"

namespace quillon {
namespace {

using test::ProgramFixture;

const QByteArray kTags[] = {"E28011606000020000000A01", "E28011606000020000000A02",
                            "E28011606000020000000A03"};

class TagTallyRun : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(peer.isListening());
        QList<QByteArray> answer;
        for (const QByteArray& tag : kTags) {
            answer.append("EPC:" + tag + " ANT:1 RSSI:-52");
        }
        peer.answer("inv", answer);
        seedTcpLink(peer.port());
    }

    // The toggle "Tags", whichever role the bridge gives a checkable button.
    bool clickTagsToggle() {
        for (const char* role : {"toggle button", "push button", "check box"}) {
            if (!reader->find(application(), role, "Tags").isNull()) {
                return clickOn(role, "Tags");
            }
        }
        return false;
    }

    test::ScriptedPeer peer;
};

TEST_F(TagTallyRun, FiveInventoriesOfThreeTagsAreTalliedAndExported) {
    launch();
    ASSERT_TRUE(started);
    ASSERT_FALSE(application().isNull()) << run->output().toStdString();
    ASSERT_FALSE(widget("text", "Command editor").isNull());

    ASSERT_TRUE(test::waitUntil([&] { return clickTagsToggle(); }, 15000)) << "no toggle \"Tags\"";
    ASSERT_FALSE(widget("text", "Tag pattern").isNull()) << "the tag panel did not open";
    ASSERT_TRUE(clickOn("push button", "Connect"));
    ASSERT_TRUE(test::waitUntil([&] { return peer.hasClient(); }, 20000))
        << run->output().toStdString();

    // The line under the caret goes out at every Enter.
    typeIntoEditor("inv");
    for (int sent = 1; sent < 5; ++sent) {
        ASSERT_TRUE(test::waitUntil([&] { return peer.commands().size() == sent; }, 15000));
        ASSERT_TRUE(run->key("Return"));
    }
    ASSERT_TRUE(test::waitUntil([&] { return peer.commands().size() == 5; }, 15000));
    EXPECT_EQ(peer.commands(), QList<QByteArray>(5, "inv"));

    QString summary;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            summary = label([](const QString& t) { return t.endsWith(QLatin1String(" reads")); });
            return summary == "3 tags, 15 reads";
        },
        20000))
        << "summary: " << summary.toStdString();

    // "Export tags": the folder dialog opens on the application folder; Return takes it.
    ASSERT_TRUE(clickOn("push button", "Export tags"));
    QString dialog;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            QString found;
            if (run->xdo({"search", "--onlyvisible", "--name", "^Select save location$"}, &found)) {
                dialog = found.section(QLatin1Char('\n'), 0, 0).trimmed();
            }
            return !dialog.isEmpty();
        },
        20000))
        << "no folder dialog";
    ASSERT_TRUE(test::waitUntil(
        [&] {
            QString window;
            run->xdo({"windowfocus", dialog});
            return run->xdo({"getwindowfocus"}, &window) && window.trimmed() == dialog;
        },
        20000));
    ASSERT_TRUE(run->xdo({"key", "--clearmodifiers", "Return"}));
    const QDir folder(appDir());
    QStringList files;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            files = folder.entryList({"*_tags.csv"}, QDir::Files);
            return files.size() == 1;
        },
        30000))
        << "no tag export in " << appDir().toStdString();
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_tags\\.csv$")
                    .match(files[0])
                    .hasMatch())
        << files[0].toStdString();
    EXPECT_TRUE(
        waitForMessage("Successfully exported tags to " + folder.filePath(files[0]), 15000));
    const QList<QByteArray> rows = readFile(folder.filePath(files[0])).split('\n');
    ASSERT_EQ(rows.size(), 5) << readFile(folder.filePath(files[0])).toStdString();
    EXPECT_EQ(rows[0], "tag,count,first_seen,last_seen");
    for (int i = 0; i < 3; ++i) {
        // All three first seen in the first answer: in the order of their names.
        EXPECT_TRUE(rows[i + 1].startsWith(kTags[i] + ",5,")) << rows[i + 1].toStdString();
    }
    EXPECT_EQ(rows[4], "");

    closeAndWait();
    // The panel's state was kept in a file of its own.
    const auto stored = readJson(appDir() + "tag_settings.json");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)["panel_visible"], true);
}

}  // namespace
}  // namespace quillon
