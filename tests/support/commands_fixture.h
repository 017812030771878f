/*
 * Gives tests of the command files a registry whose log goes to a string and whose messages go to
 * a recording host. A test may first put files in place with the path helpers, then calls start(),
 * which fills the two pointers that the later helpers and checks use.
 */
#pragma once

#include "core/app_directory.h"
#include "core/logging_notifier.h"
#include "core/registry.h"
#include "core/snack_bar_state_notifier.h"
#include "provider/command_file_notifier.h"
#include "provider/program_settings_notifier.h"
#include "support/recording_host.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <sstream>
#include <vector>

namespace quillon::test {

// A registry on the test platform with the log and the messages captured.
// start() creates the program settings and waits for their start-up, which
// reopens the remembered files or adds "New file".
class CommandsFixture : public ::testing::Test {
protected:
    // Call this before start() to use another platform; start() then keeps the registry it finds.
    void makeRegistry(Platform platform) {
        registry = std::make_unique<Registry>(std::move(platform));
        auto logger = std::make_shared<spdlog::logger>(
            "test", std::make_shared<spdlog::sinks::ostream_sink_mt>(logText));
        // Level and text only, such as "[info] saved", so that log checks don't depend on the
        // time.
        logger->set_pattern("[%l] %v");
        registry->read(loggingProvider)->setValue(logger);
        registry->read(snackBarProvider)
            ->setValue(std::make_shared<MessengerKey>(MessengerKey{&host}));
    }

    void start() {
        if (!registry) {
            makeRegistry(tp.platform());
        }
        settings = registry->read(programSettingsProvider);
        // The command store is fetched only after loading has ended, so tests don't see it half
        // filled.
        ASSERT_TRUE(waitUntil([&] { return settings->isLoaded(); }));
        store = registry->read(commandProvider);
    }

    QString appDir() const { return tp.documents->appDir(); }
    QString commandDir() const { return appDir() + "commands/"; }
    QString settingsPath() const { return appDir() + "program_settings.json"; }

    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The marker tells a file that can't be opened from an empty one.
    static QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Needs start() first, since the store pointer is null until then.
    std::vector<QString> openNames() const {
        std::vector<QString> names;
        for (const auto& f : store->files()) {
            names.push_back(f->name);
        }
        return names;
    }

    std::string log() const { return logText.str(); }

    TestPlatform tp;
    std::ostringstream logText;
    RecordingHost host;
    // Declared after the platform, log text and host, so it is destroyed before them.
    std::unique_ptr<Registry> registry;
    ProgramSettingsNotifier* settings = nullptr;
    CommandFileNotifier* store = nullptr;
};

// The payload ends at its first zero byte, as it is read as a C string.
inline CmdLine line(qint64 no, const char* payload) {
    return CmdLine{no, QByteArray(payload)};
}

}  // namespace quillon::test
