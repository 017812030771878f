// Settings and command files that are damaged, are a folder or a fifo, or
// cannot be read: each holder keeps its defaults, logs the failure, does not
// hang, and a command file it could not read is never written over.

#include "core/logging_notifier.h"
#include "core/registry.h"
#include "core/snack_bar_state_notifier.h"
#include "provider/comm_settings_notifier.h"
#include "provider/command_file_notifier.h"
#include "provider/device_connector.h"
#include "provider/program_settings_notifier.h"
#include "provider/view_settings_notifier.h"
#include "support/recording_host.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <sstream>

namespace quillon {
namespace {

// Runs five tests once for each value of Damage, so every case starts from a path that is already
// spoilt. The flow is the same throughout: damage() puts the fault in place, the first read of a
// provider from the registry makes the program meet it, and the test then compares the holder's
// state and the captured log. Where the path itself must survive, describe() is taken before that
// read and compared at the end. The order matters: a provider read before the damage is placed
// would not meet it at load.
enum class Damage { garbage, folder, fifo, unreadable };

const char* damageName(Damage d) {
    switch (d) {
        case Damage::garbage:
            return "garbage";
        case Damage::folder:
            return "folder";
        case Damage::fifo:
            return "fifo";
        case Damage::unreadable:
            return "unreadable";
    }
    // Reached only by a value outside the enum. A new value needs its own case, because "?" is not
    // allowed in a GoogleTest parameter name.
    return "?";
}

// Twelve bytes that fail as JSON twice over: the object and array are never closed, and the last
// two bytes cannot occur in UTF-8.
const QByteArray kGarbage("{\"a\":[1,2,\xff\xfe");

// Puts the damage at `path`. Returns false (with `why`) when this machine
// cannot produce it: a file without read permission is still readable by root.
bool placeDamage(const QString& path, Damage damage, std::string* why) {
    // Creates the parent folders only. For "commands/bad.json" this makes "commands", which the
    // last test relies on when it writes good.json there.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    switch (damage) {
        case Damage::garbage: {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(kGarbage) == kGarbage.size();
        }
        case Damage::folder:
            return QDir().mkpath(path);
        case Damage::fifo:
            // Opening a fifo for plain blocking reading waits until a writer appears, and none
            // ever does here, so a holder that opens the path without checking its kind would hang
            // the test.
            return ::mkfifo(native.constData(), 0600) == 0;
        case Damage::unreadable: {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(kGarbage) != kGarbage.size()) {
                return false;
            }
            f.close();
            ::chmod(native.constData(), 0);
            // Tests the effect of the chmod instead of the user id. This is the only branch that
            // fills `why`, which is how damage() tells a skip from a failure.
            if (::access(native.constData(), R_OK) == 0) {
                *why =
                    "running with rights that read any file (root); run through "
                    "tests/support/run_unprivileged.sh to cover this case";
                return false;
            }
            return true;
        }
    }
    return false;
}

// Describes what is at `path` now, to tell that nothing replaced it.
std::string describe(const QString& path) {
    // Uses lstat because it never opens the path, so a fifo cannot block it and an unreadable file
    // can still be described. The mode is printed in decimal: a fifo made with 0600 gives "fifo
    // mode 384 size 0 inode N". The inode reveals a file swapped for another of equal size and
    // mode.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return "missing";
    }
    std::string kind = S_ISDIR(st.st_mode) ? "folder" : S_ISFIFO(st.st_mode) ? "fifo" : "file";
    return kind + " mode " + std::to_string(st.st_mode & 07777) + " size " +
           std::to_string(st.st_size) + " inode " + std::to_string(st.st_ino);
}

class PlacementFixture : public ::testing::TestWithParam<Damage> {
protected:
    void SetUp() override {
        // The logger and the messenger must be set before a test reads any settings provider, so
        // that a failure during loading already lands in logText.
        registry.emplace(platform.platform());
        auto logger = std::make_shared<spdlog::logger>(
            "test", std::make_shared<spdlog::sinks::ostream_sink_st>(logText));
        registry->read(loggingProvider)->setValue(logger);
        registry->read(snackBarProvider)
            ->setValue(std::make_shared<MessengerKey>(MessengerKey{&host}));
    }
    QString appDir() const { return platform.documents->appDir(); }
    void damage(const QString& path) {
        std::string why;
        // GTEST_SKIP and FAIL return from this helper only, not from the test that called it. Each
        // caller therefore checks IsSkipped() and HasFatalFailure() and returns itself; otherwise
        // it would carry on without the damage in place.
        if (!placeDamage(path, GetParam(), &why)) {
            if (!why.empty()) {
                GTEST_SKIP() << why;
            }
            FAIL() << "cannot place a " << damageName(GetParam()) << " at " << path.toStdString();
        }
    }
    std::string log() const { return logText.str(); }

    // Members are destroyed in reverse order, so the registry goes first, while the host, log
    // stream and platform it was given still exist. Keep it declared last.
    test::TestPlatform platform;
    std::ostringstream logText;
    test::RecordingHost host;
    std::optional<Registry> registry;
};

using SettingsPlacement = PlacementFixture;

TEST_P(SettingsPlacement, CommSettingsKeepDefaultsAndLog) {
    const QString path = appDir() + "comm_settings.json";
    damage(path);
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto* holder = registry->read(commSettingProvider);
    EXPECT_EQ(holder->settings().toMap(), CommSettings().toMap());
    // Checked without waiting, so the load must have failed and been logged by the time read()
    // returns.
    EXPECT_NE(log().find("comm_settings.json"), std::string::npos) << log();
}

TEST_P(SettingsPlacement, ViewSettingsKeepDefaultsAndLog) {
    const QString path = appDir() + "view_settings.json";
    damage(path);
    if (IsSkipped() || HasFatalFailure())
        return;
    const auto* holder = registry->read(viewSettingProvider);
    EXPECT_TRUE(holder->settings() == ViewSettings());
    EXPECT_NE(log().find("view settings"), std::string::npos) << log();
}

TEST_P(SettingsPlacement, ConnectionSettingsStayUnsetAndLog) {
    const QString path = appDir() + "connection_settings.json";
    damage(path);
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::string before = describe(path);
    const auto* connector = registry->read(connectionProvider);
    // Waits for the log first, because a null pointer alone would also be seen if the load had not
    // run yet.
    ASSERT_TRUE(test::waitUntil([&] { return !log().empty(); })) << "nothing logged";
    EXPECT_EQ(connector->connectionSettings(), nullptr);
    EXPECT_NE(log().find("connection settings"), std::string::npos) << log();
    EXPECT_EQ(describe(path), before);
}

TEST_P(SettingsPlacement, ProgramSettingsKeepDefaultsAndStartWithNewFile) {
    const QString path = appDir() + "program_settings.json";
    damage(path);
    if (IsSkipped() || HasFatalFailure())
        return;
    auto* settings = registry->read(programSettingsProvider);
    ASSERT_TRUE(test::waitUntil([&] { return settings->isLoaded(); }));
    ProgramSettings expected;
    // Copying these two fields from the actual state leaves the comparison to cover all the others
    // against their defaults.
    expected.openedFiles = settings->state().openedFiles;  // "New file" was added
    expected.selectedFile = settings->state().selectedFile;
    EXPECT_TRUE(settings->state() == expected);
    const auto& files = registry->read(commandProvider)->files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]->name, QStringLiteral("New file"));
    EXPECT_NE(log().find("program settings"), std::string::npos) << log();
}

// The remembered command file is damaged; a good one beside it still opens,
// and closing the window writes the good one but leaves the damaged one alone.
TEST_P(SettingsPlacement, CommandFileThatCannotBeReadIsSkippedAndNeverWritten) {
    const QString bad = appDir() + "commands/bad.json";
    const QString good = appDir() + "commands/good.json";
    damage(bad);
    if (IsSkipped() || HasFatalFailure())
        return;
    {
        // The enclosing block ends the life of `f`, which flushes and closes the file before the
        // program reads it.
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"cmdLines":[{"lineNo":1,"payload":"ver"}],"scrollPosition":0.0})");
    }
    {
        QFile f(appDir() + "program_settings.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The damaged file is both first in the list and the selected one, so skipping it must
        // also cope with a selection that did not open. The two-argument arg() fills both "%1"
        // places in one pass and leaves any "%" inside the paths alone.
        f.write(QStringLiteral(R"({"openedFiles":["%1","%2"],"windowSplit":[0.5,0.5],)"
                               R"("selectedFile":"%1","autoSave":true})")
                    .arg(bad, good)
                    .toUtf8());
    }
    const std::string before = describe(bad);

    auto* settings = registry->read(programSettingsProvider);
    ASSERT_TRUE(test::waitUntil([&] { return settings->isLoaded(); }));
    auto* store = registry->read(commandProvider);
    ASSERT_EQ(store->files().size(), 1u);
    EXPECT_EQ(store->files()[0]->path, good);
    EXPECT_NE(log().find("bad.json"), std::string::npos) << log();

    platform.window->userClose();
    // Saving on close may still be under way until the window is destroyed; comparing earlier
    // could miss a late write.
    ASSERT_TRUE(test::waitUntil([&] { return platform.window->destroyCalls > 0; }));
    EXPECT_EQ(describe(bad), before);
    // describe() would not notice twelve bytes overwritten in place by twelve others, so the
    // content is compared too. Only this kind of damage can be read back: a folder has no bytes, a
    // fifo would block and the unreadable file refuses to open.
    if (GetParam() == Damage::garbage) {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), kGarbage);
    }
}

// The generator turns each value into the test name's suffix, as in
// "Damages/SettingsPlacement.CommSettingsKeepDefaultsAndLog/fifo". A new Damage value runs only
// once it is listed here.
INSTANTIATE_TEST_SUITE_P(Damages, SettingsPlacement,
                         ::testing::Values(Damage::garbage, Damage::folder, Damage::fifo,
                                           Damage::unreadable),
                         [](const auto& info) { return std::string(damageName(info.param)); });

}  // namespace
}  // namespace quillon
