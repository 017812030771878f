#pragma once

#include "support/program_run.h"
#include "support/test_env.h"
#include "support/x_display.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace quillon::test {

// A private X display and a temporary home for runs of the real program.
class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString why = XDisplay::unavailableReason(); !why.isEmpty()) {
            GTEST_SKIP() << why.toStdString();
        }
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(display.start()) << display.error().toStdString();
    }

    // A new run of the program over the same home; started and shown.
    ProgramRun& launch() {
        run = std::make_unique<ProgramRun>(QStringLiteral(QUILLON_PROGRAM),
                                           QStringLiteral(QUILLON_X_CLOSE), display.name(),
                                           home.path());
        started = run->start();
        EXPECT_TRUE(started) << run->error().toStdString();
        return *run;
    }

    // Presses the close button and waits for the program to end on its own.
    void closeAndWait() {
        ASSERT_TRUE(run->requestClose());
        ASSERT_TRUE(run->waitForExit(30000)) << "the program did not end after closing\n"
                                             << run->output().toStdString();
        EXPECT_EQ(run->exitStatus(), QProcess::NormalExit) << run->output().toStdString();
        EXPECT_EQ(run->exitCode(), 0) << run->output().toStdString();
    }

    QString appDir() const { return home.path() + "/Documents/quillon2/"; }
    QString commandDir() const { return appDir() + "commands/"; }

    static QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // The JSON at `path`, or nothing while it is missing or half there.
    static std::optional<nlohmann::json> readJson(const QString& path) {
        const QByteArray bytes = readFile(path);
        auto json = nlohmann::json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
        if (bytes.isEmpty() || json.is_discarded()) {
            return std::nullopt;
        }
        return json;
    }

    QTemporaryDir home;
    XDisplay display;
    std::unique_ptr<ProgramRun> run;
    bool started = false;
};

}  // namespace quillon::test
