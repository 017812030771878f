// First start with an empty home: the window, the new command file and the
// settings files as a fresh installation leaves them.

#include "e2e_fixture.h"

#include <QDate>

namespace quillon {
namespace {

using test::ProgramFixture;

class FirstStart : public ProgramFixture {};

TEST_F(FirstStart, ShowsTheWindowWithNewFileAndWritesOnlyTheProgramSettings) {
    test::ProgramRun& program = launch();
    ASSERT_TRUE(started);
    EXPECT_EQ(program.windowName(), QStringLiteral("Quillon 2"));
    // On screen: the "New file" tab over the editor, nothing received, not connected.
    EXPECT_FALSE(widget("label", "New file").isNull());
    EXPECT_FALSE(widget("text", "Command editor").isNull());
    EXPECT_FALSE(widget("filler", "Not connected").isNull());
    EXPECT_EQ(receivedLines(), QStringList());

    const QString newFile = commandDir() + "New file.json";
    const QString settingsPath = appDir() + "program_settings.json";
    std::optional<nlohmann::json> settings;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            settings = readJson(settingsPath);
            // The selection is written before the list of open files.
            return settings && settings->value("selectedFile", nlohmann::json()).is_string() &&
                   !settings->value("openedFiles", nlohmann::json::array()).empty();
        },
        30000))
        << "no program settings naming the new file: " << readFile(settingsPath).toStdString();
    EXPECT_EQ((*settings)["openedFiles"], nlohmann::json::array({newFile.toStdString()}));
    EXPECT_EQ((*settings)["selectedFile"], newFile.toStdString());
    EXPECT_EQ((*settings)["windowSplit"], nlohmann::json::parse("[0.5,0.5]"));
    EXPECT_EQ((*settings)["autoSave"], true);

    // The log of the day exists; the other settings wait for their dialogs.
    const QDate today = QDate::currentDate();
    const QString log =
        appDir() +
        QStringLiteral("logs/%1_%2_%3.log").arg(today.year()).arg(today.month()).arg(today.day());
    EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(log); }, 15000)) << log.toStdString();
    for (const char* name :
         {"comm_settings.json", "view_settings.json", "connection_settings.json"}) {
        EXPECT_FALSE(QFile::exists(appDir() + name)) << name << " written at first start";
    }
    // The new file is not written before it is saved or the window closes.
    EXPECT_FALSE(QFile::exists(newFile));

    closeAndWait();
    EXPECT_EQ(readFile(newFile), QByteArray(R"({"cmdLines":null,"scrollPosition":0.0})"));
    const auto after = readJson(settingsPath);
    ASSERT_TRUE(after);
    EXPECT_EQ((*after)["openedFiles"], nlohmann::json::array({newFile.toStdString()}));
    // The window's place on the screen is remembered when it closes.
    ASSERT_TRUE(after->contains("applicationBounds")) << after->dump();
    EXPECT_EQ((*after)["applicationBounds"].size(), 4u);
}

}  // namespace
}  // namespace quillon
