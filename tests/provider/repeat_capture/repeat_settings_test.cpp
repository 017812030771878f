// The remembered interval and count: the strict reader of
// "repeat_settings.json", a damaged file logged and ignored (and left as it
// is), and the values written when a repeat starts.

#include "model/repeat_settings.h"
#include "core/logging_notifier.h"
#include "core/registry.h"
#include "provider/repeat_notifier.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <spdlog/sinks/ostream_sink.h>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace quillon {
namespace {

// Tests the repeat settings first as plain JSON values, then through the notifier that loads and
// saves them. The table feeds parsed documents straight to fromJson. The file tests put content on
// disk before calling holder(), because the notifier reads the file when it is created. Loading
// again therefore takes a new registry.
struct ReadCase {
    const char* name;
    const char* json;
    std::optional<RepeatSettings> expected;  // nullopt: rejected as a whole
};

class Reading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Reading, TakesValidValuesAndRejectsTheRestAsAWhole) {
    const ReadCase& c = GetParam();
    const auto json = nlohmann::json::parse(c.json);
    if (c.expected) {
        EXPECT_EQ(RepeatSettings::fromJson(json), *c.expected);
    } else {
        // The type matters: nlohmann's own exceptions do not derive from std::runtime_error, so
        // one escaping from a failed conversion would not pass.
        EXPECT_THROW(RepeatSettings::fromJson(json), std::runtime_error);
    }
}

// The limits are tried from both sides: 10 and 3600000 are taken, 9 and 3600001 refused. HugeTimes
// is 2^32, which would turn into a valid 0 if cut to 32 bits. Absent or null keys give the
// defaults, 1000 and 0.
INSTANTIATE_TEST_SUITE_P(
    RepeatSettings, Reading,
    ::testing::Values(ReadCase{"Both", R"({"intervalMs":250,"times":7})", RepeatSettings{250, 7}},
                      ReadCase{"Empty", R"({})", RepeatSettings{}},
                      ReadCase{"Nulls", R"({"intervalMs":null,"times":null})", RepeatSettings{}},
                      ReadCase{"Limits", R"({"intervalMs":10,"times":0})", RepeatSettings{10, 0}},
                      ReadCase{"Longest", R"({"intervalMs":3600000})", RepeatSettings{3600000, 0}},
                      ReadCase{"UnknownKeyIgnored", R"({"x":1,"times":2})",
                               RepeatSettings{1000, 2}},
                      ReadCase{"IntervalTooShort", R"({"intervalMs":9})", std::nullopt},
                      ReadCase{"IntervalTooLong", R"({"intervalMs":3600001})", std::nullopt},
                      ReadCase{"NegativeTimes", R"({"times":-1})", std::nullopt},
                      ReadCase{"HugeTimes", R"({"times":4294967296})", std::nullopt},
                      ReadCase{"Fraction", R"({"intervalMs":100.5})", std::nullopt},
                      ReadCase{"Text", R"({"times":"3"})", std::nullopt},
                      ReadCase{"NotAnObject", R"([1000, 0])", std::nullopt}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(RepeatSettings, WritesItsKeysInOrder) {
    EXPECT_EQ((RepeatSettings{250, 3}).toMap().dump(), R"({"intervalMs":250,"times":3})");
}

class RepeatSettingsFile : public ::testing::Test {
protected:
    QString path() const {
        return platform.documents->appDir() + QString::fromLatin1(RepeatNotifier::kFileName);
    }
    void write(const QByteArray& content) {
        // The folder may not exist yet, as no notifier has run before the first write.
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray read() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Creates the registry on first use and returns the same notifier until the registry is reset.
    // The logger is replaced before repeatProvider is read, since a damaged file is reported
    // during that read.
    RepeatNotifier* holder() {
        if (!registry) {
            registry.emplace(platform.platform());
            auto sink = std::make_shared<spdlog::sinks::ostream_sink_st>(log);
            registry->read(loggingProvider)
                ->setValue(std::make_shared<spdlog::logger>("test", sink));
        }
        return registry->read(repeatProvider);
    }

    test::TestPlatform platform;
    std::ostringstream log;
    // Declared last so that it is destroyed first, while the platform and the log stream that its
    // logger writes to still exist.
    std::optional<Registry> registry;
};

TEST_F(RepeatSettingsFile, IsReadAtCreation) {
    write(R"({"intervalMs":40,"times":12})");
    EXPECT_EQ(holder()->settings(), (RepeatSettings{40, 12}));
    EXPECT_TRUE(log.str().empty()) << log.str();
}

TEST_F(RepeatSettingsFile, ADamagedFileIsLoggedIgnoredAndLeftAsItIs) {
    // Four kinds of damage: a value out of range, JSON cut short, bytes that are not JSON, and an
    // empty file. The third needs its length of 10 given, as it contains a NUL.
    for (const QByteArray& damaged :
         {QByteArray(R"({"intervalMs":5})"), QByteArray(R"({"intervalMs":)"),
          QByteArray("\xff\xfe\x00garbage", 10), QByteArray()}) {
        write(damaged);
        // Dropping the registry makes the next holder() read the new content; the log is cleared
        // afterwards so that messages from an earlier round cannot satisfy the check.
        registry.reset();
        log.str({});
        EXPECT_EQ(holder()->settings(), RepeatSettings{}) << damaged.toStdString();
        EXPECT_NE(log.str().find("repeat settings"), std::string::npos) << damaged.toStdString();
        EXPECT_EQ(read(), damaged);
    }
}

TEST_F(RepeatSettingsFile, NoFileGivesTheDefaultsAndCreatesNone) {
    EXPECT_EQ(holder()->settings(), RepeatSettings{});
    // Checks existence, because read() returns the same empty array for a missing file and an
    // empty one.
    EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(RepeatSettingsFile, SavingReplacesTheFileWhole) {
    // The unknown key makes the old file longer than the new one, so overwriting without
    // truncating would leave a visible tail.
    write(R"({"intervalMs":40,"times":12,"padding":"................................"})");
    holder();
    holder()->saveRepeatSettings();
    EXPECT_EQ(read(), R"({"intervalMs":40,"times":12})");
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(platform.documents->appDir()).entryList(QDir::Files),
              QStringList{QString::fromLatin1(RepeatNotifier::kFileName)});
}

}  // namespace
}  // namespace quillon
