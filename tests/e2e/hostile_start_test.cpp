// The program starts with damaged and misplaced files in its folder, keeps
// working, and leaves a command file it could not read as it was.

#include "e2e_fixture.h"

#include <QDate>

#include <sys/stat.h>

namespace quillon {
namespace {

using test::ProgramFixture;

class HostileStart : public ProgramFixture {};

bool isFifo(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

TEST_F(HostileStart, StartsClosesAndLeavesUnreadableFilesAlone) {
    const QByteArray garbage("{\"cmdLines\":[{\"lineNo\":1,\"payload\":\"\xff\xfe");
    const QString bad = commandDir() + "bad.json";
    const QString pipe = commandDir() + "pipe.json";
    writeFile(bad, garbage);
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    writeFile(appDir() + "program_settings.json",
              QStringLiteral(R"({"openedFiles":["%1","%2"],"windowSplit":[0.5,0.5],)"
                             R"("selectedFile":"%1","autoSave":true})")
                  .arg(bad, pipe)
                  .toUtf8());
    ASSERT_TRUE(QDir().mkpath(appDir() + "comm_settings.json"));  // a folder in its place
    ASSERT_EQ(::mkfifo(QFile::encodeName(appDir() + "connection_settings.json").constData(), 0600),
              0);
    writeFile(appDir() + "view_settings.json", "{\"font_size\":[[[[[[");

    test::ProgramRun& program = launch();
    ASSERT_TRUE(started);
    // Neither command file opens, so the program starts with a new one.
    const QString newFile = commandDir() + "New file.json";
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const auto settings = readJson(appDir() + "program_settings.json");
            return settings &&
                   settings->value("selectedFile", nlohmann::json()) == newFile.toStdString();
        },
        30000))
        << readFile(appDir() + "program_settings.json").toStdString();
    EXPECT_TRUE(program.isRunning());

    closeAndWait();
    EXPECT_EQ(readFile(bad), garbage);
    EXPECT_TRUE(isFifo(pipe));
    EXPECT_TRUE(QFileInfo(appDir() + "comm_settings.json").isDir());
    EXPECT_TRUE(isFifo(appDir() + "connection_settings.json"));
    const auto settings = readJson(appDir() + "program_settings.json");
    ASSERT_TRUE(settings);
    EXPECT_EQ((*settings)["openedFiles"], nlohmann::json::array({newFile.toStdString()}));

    // Each failure is logged: in the day's file, or on the console for what
    // was read before the file was opened.
    const QDate today = QDate::currentDate();
    const QByteArray log =
        program.output().toUtf8() + readFile(appDir() + QStringLiteral("logs/%1_%2_%3.log")
                                                            .arg(today.year())
                                                            .arg(today.month())
                                                            .arg(today.day()));
    for (const char* name : {"bad.json", "pipe.json"}) {
        EXPECT_TRUE(log.contains(name)) << name << " not in the log:\n" << log.toStdString();
    }
}

}  // namespace
}  // namespace quillon
