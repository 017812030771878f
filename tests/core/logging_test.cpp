/*
 * Exercises the application folder's path, the naming of log files and the move from console
 * logging to a file. A test builds a Registry on a temporary documents folder, logs through
 * appLogger() and attaches the file with setLoggingFileDirectory(), then reads the day's file
 * back. Entries logged before the attachment are kept and written into the file first, up to a
 * limit, so the order of logging and attaching matters in these tests.
 */
#include "core/app_directory.h"
#include "core/logging_notifier.h"
#include "support/test_env.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace quillon {
namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ApplicationDirectory, EndsWithSeparatorAndCreatesNothing) {
    test::TestPlatform tp;
    Registry registry(tp.platform());
    const QString app = getApplicationDirectory(registry);
    EXPECT_EQ(app, tp.documents->path() + "/quillon2/");
    EXPECT_EQ(getApplicationDirectory(registry, "logs"), app + "logs/");
    // Asking for the path, even that of a subfolder, must leave the disk alone; the folders appear
    // when the log file is attached.
    EXPECT_FALSE(QFileInfo::exists(app));
}

TEST(ApplicationDirectory, MissingDocumentsFolderIsAnError) {
    // A registry built without a platform has no documents folder to start from.
    Registry registry;
    EXPECT_THROW(getApplicationDirectory(registry), std::runtime_error);
}

TEST(LogFile, NamedByDateWithoutLeadingZeros) {
    EXPECT_EQ(logFileNameFor(QDate(2024, 3, 5)), "2024_3_5.log");
    EXPECT_EQ(logFileNameFor(QDate(2025, 12, 31)), "2025_12_31.log");
}

TEST(LogFile, FirstStartCreatesFoldersAndSecondStartAppends) {
    test::TestPlatform tp;
    const QString logs = tp.documents->appDir() + "logs/";
    const QString file = logs + logFileNameFor(QDate::currentDate());
    {
        // Each block is one program start: its registry is destroyed at the closing brace, before
        // the next start opens the same file.
        Registry registry(tp.platform());
        auto* logging = registry.read(loggingProvider);
        logging->setLoggingFileDirectory(getApplicationDirectory(registry, "logs"));
        ASSERT_TRUE(QFileInfo::exists(file));  // exists even before anything is logged
        appLogger(registry)->info("first start");
    }
    {
        Registry registry(tp.platform());
        registry.read(loggingProvider)->setLoggingFileDirectory(logs);
        appLogger(registry)->error("second start");
    }
    const QByteArray content = readAll(file);
    EXPECT_LT(content.indexOf("first start"), content.indexOf("second start"));
    // Needed besides the comparison above: a missing text gives -1, which would also be less than
    // the other position.
    EXPECT_GE(content.indexOf("first start"), 0);
    EXPECT_EQ(QDir(logs).entryList(QDir::Files).size(), 1);
}

TEST(LogFile, SameFolderAgainKeepsTheLogger) {
    test::TestPlatform tp;
    Registry registry(tp.platform());
    auto* logging = registry.read(loggingProvider);
    int replaced = 0;
    QObject::connect(logging, &Notifier::changed, [&] { ++replaced; });
    const QString logs = getApplicationDirectory(registry, "logs");
    logging->setLoggingFileDirectory(logs);
    auto logger = logging->value();
    logging->setLoggingFileDirectory(logs);
    EXPECT_EQ(logging->value(), logger);
    // The first call replaces the logger and notifies once; the second, with the same folder, does
    // neither.
    EXPECT_EQ(replaced, 1);
}

TEST(LogFile, UnwritableFolderKeepsTheConsoleLoggerAndIsNotRetried) {
    test::TestPlatform tp;
    // A plain file where the application folder should be makes the log folder impossible.
    QFile blocker(tp.documents->path() + "/quillon2");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Registry registry(tp.platform());
    auto* logging = registry.read(loggingProvider);
    auto console = logging->value();
    const QString logs = getApplicationDirectory(registry, "logs");
    // The first attempt reports the failure by throwing and leaves the old logger in place, so
    // logging goes on. The repeated call below returns quietly because this folder has already
    // been tried.
    EXPECT_THROW(logging->setLoggingFileDirectory(logs), std::runtime_error);
    EXPECT_EQ(logging->value(), console);
    EXPECT_NO_THROW(logging->setLoggingFileDirectory(logs));  // remembered: not retried
    EXPECT_EQ(logging->value(), console);
}

// Start-up reads the settings files before the log file is attached; what
// it logs then must reach the file too, first and in order.
TEST(LogFile, EntriesMadeBeforeTheFileIsAttachedAreWrittenIntoItInOrder) {
    test::TestPlatform tp;
    Registry registry(tp.platform());
    auto* logging = registry.read(loggingProvider);
    appLogger(registry)->warn("early one: damaged settings");
    appLogger(registry)->error("early two: damaged command file");
    const QString logs = getApplicationDirectory(registry, "logs");
    logging->setLoggingFileDirectory(logs);
    appLogger(registry)->info("after the file");

    const QByteArray content = readAll(logs + logFileNameFor(QDate::currentDate()));
    const qsizetype one = content.indexOf("[warning] early one: damaged settings");
    const qsizetype two = content.indexOf("[error] early two: damaged command file");
    const qsizetype after = content.indexOf("after the file");
    // With the first position at least 0 and each later one greater, all three texts are proven
    // present as well as in order. The counts below rule out an early entry being written twice.
    EXPECT_GE(one, 0) << content.toStdString();
    EXPECT_LT(one, two);
    EXPECT_LT(two, after);
    EXPECT_EQ(content.count("early one"), 1);
    EXPECT_EQ(content.count("early two"), 1);
}

// Kept entries are bounded; the file says how many only reached the console.
TEST(LogFile, KeptEarlyEntriesAreBoundedAndTheRestCounted) {
    test::TestPlatform tp;
    Registry registry(tp.platform());
    auto* logging = registry.read(loggingProvider);
    auto& sinks = appLogger(registry)->sinks();
    sinks.erase(sinks.begin());  // the console: thousands of lines are of no use there
    const std::size_t extra = 3;
    // Numbers start at 0, so the kept entries end at earlyEntryLimit - 1. With a limit of 100,
    // entries 0 to 99 would be kept and 100, 101 and 102 merely counted.
    for (std::size_t i = 0; i < LoggingNotifier::earlyEntryLimit + extra; ++i) {
        appLogger(registry)->info("early entry {}", i);
    }
    const QString logs = getApplicationDirectory(registry, "logs");
    logging->setLoggingFileDirectory(logs);

    const QByteArray content = readAll(logs + logFileNameFor(QDate::currentDate()));
    // One line for each kept entry, plus the line that tells how many were left out.
    EXPECT_EQ(content.count('\n'), qsizetype(LoggingNotifier::earlyEntryLimit) + 1);
    EXPECT_TRUE(content.contains("early entry 0\n"));
    const QByteArray last =
        "early entry " + QByteArray::number(qulonglong(LoggingNotifier::earlyEntryLimit - 1));
    // The line end pins down the whole number; without it a longer number beginning with the same
    // digits would match too.
    EXPECT_TRUE(content.contains(last + "\n"));
    EXPECT_FALSE(content.contains(
        "early entry " + QByteArray::number(qulonglong(LoggingNotifier::earlyEntryLimit))));
    EXPECT_TRUE(content.contains("3 log entries made before the log file was opened"));
}

}  // namespace
}  // namespace quillon
