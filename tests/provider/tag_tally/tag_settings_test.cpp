/*
 * Checks how the tag settings are loaded from "tag_settings.json" and saved back to it. Each test
 * sets up the folder through a Rig, then calls start(), which builds a registry with a captured
 * log and creates the holder, and that creation is when the file is read. Anything the file must
 * contain therefore has to be written before start(). The parameterised cases cover loading, where
 * refused content leaves the defaults and logs an error. The save tests drive the setters and look
 * at the bytes on disk, the notifications, and the message shown when writing fails.
 */
#include "core/logging_notifier.h"
#include "core/registry.h"
#include "core/snack_bar_state_notifier.h"
#include "provider/tag_settings_notifier.h"
#include "support/recording_host.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <spdlog/sinks/ostream_sink.h>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <sstream>
#include <string>

namespace quillon {
namespace {

// Has to agree with a default TagSettings: the DefaultsDocument case loads this text and expects
// TagSettings{}. A changed default must be changed here and in the literal documents below.
constexpr char kDefaultsDocument[] =
    R"({"pattern":"[0-9A-Fa-f]{24,}","panel_visible":false,"panel_fraction":0.5})";

// A registry whose application log is captured in `log`.
struct Rig {
    // The registry is declared last so that it is destroyed first; its logger writes into log
    // through a reference.
    test::TestPlatform platform;
    std::ostringstream log;
    std::optional<Registry> registry;

    QString path() const { return platform.documents->appDir() + "tag_settings.json"; }
    // Creates the folder itself, because no save has done so when a test plants its file. It
    // returns void, as ASSERT_TRUE requires.
    void write(const QByteArray& content) const {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray stored() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Sets the logger before the settings are read, since a damaged file is reported while the
    // holder is being created.
    TagSettingsNotifier* start() {
        registry.emplace(platform.platform());
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_st>(log);
        registry->read(loggingProvider)->setValue(std::make_shared<spdlog::logger>("test", sink));
        return registry->read(tagSettingsProvider);
    }
};

// Builds expected settings in memory; Rig::stored(), of the same name, returns the bytes on disk
// instead.
TagSettings stored(const char* pattern, bool visible, double fraction) {
    TagSettings s;
    s.pattern = QString::fromUtf8(pattern);
    s.panelVisible = visible;
    s.panelFraction = fraction;
    return s;
}

struct FileCase {
    const char* name;
    std::optional<QByteArray> content;    // nullopt: no file
    std::optional<TagSettings> expected;  // nullopt: rejected, the defaults stay
};

class TagSettingsFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(TagSettingsFileTest, LoadsAtCreationOrKeepsTheDefaults) {
    const FileCase& c = GetParam();
    Rig rig;
    if (c.content) {
        rig.write(*c.content);
    }
    TagSettingsNotifier* holder = rig.start();
    EXPECT_EQ(holder->settings(), c.expected.value_or(TagSettings{}));
    const bool logged = rig.log.str().find("[error]") != std::string::npos;
    // Having no file is a normal start and logs nothing. An empty file does exist, so the Empty
    // case is refused and must log an error.
    EXPECT_EQ(logged, c.content && !c.expected) << rig.log.str();
    // Reading never rewrites the file.
    if (c.content) {
        EXPECT_EQ(rig.stored(), *c.content);
    } else {
        // Creating the holder with no file must not write the defaults out either.
        EXPECT_FALSE(QFileInfo::exists(rig.path()));
    }
}

// Both ends of the fraction's range are refused, 0.0 as well as 1.0. A pattern is checked for its
// type only: "((" loads although it does not compile. The j delimiter is needed where a pattern
// ends in a parenthesis followed by a quote, which would close a plain raw string early.
INSTANTIATE_TEST_SUITE_P(
    Files, TagSettingsFileTest,
    ::testing::Values(
        FileCase{"NoFile", std::nullopt, TagSettings{}},
        FileCase{"DefaultsDocument", QByteArray(kDefaultsDocument), TagSettings{}},
        FileCase{"AllStored",
                 QByteArray(R"j({"pattern":"EPC=(\\w+)","panel_visible":true,)j"
                            R"j("panel_fraction":0.25})j"),
                 stored("EPC=(\\w+)", true, 0.25)},
        FileCase{"NullsAndMissingKeysGiveDefaults",
                 QByteArray(R"({"pattern":null,"panel_visible":true})"),
                 stored("[0-9A-Fa-f]{24,}", true, TagSettings::kDefaultPanelFraction)},
        FileCase{"APatternThatDoesNotCompileIsStillRead", QByteArray(R"({"pattern":"(("})"),
                 stored("((", false, TagSettings::kDefaultPanelFraction)},
        FileCase{"FractionWithoutFraction", QByteArray(R"({"panel_fraction":1})"), std::nullopt},
        FileCase{"FractionZero", QByteArray(R"({"panel_fraction":0.0})"), std::nullopt},
        FileCase{"FractionOne", QByteArray(R"({"panel_fraction":1.0})"), std::nullopt},
        FileCase{"FractionAsText", QByteArray(R"({"panel_fraction":"0.5"})"), std::nullopt},
        FileCase{"PatternAsNumber", QByteArray(R"({"pattern":12})"), std::nullopt},
        FileCase{"VisibleAsText", QByteArray(R"({"panel_visible":"true"})"), std::nullopt},
        FileCase{"NotJson", QByteArray(R"({"pattern":"ab)"), std::nullopt},
        FileCase{"NotAnObject", QByteArray("[true]"), std::nullopt},
        FileCase{"Empty", QByteArray(""), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TagSettingsSave, EachChangeIsSavedAtOnceAndReadBack) {
    Rig rig;
    TagSettingsNotifier* holder = rig.start();
    int notified = 0;
    QObject::connect(holder, &Notifier::changed, [&] { ++notified; });

    holder->setPanelVisible(true);
    EXPECT_EQ(rig.stored(),
              R"({"pattern":"[0-9A-Fa-f]{24,}","panel_visible":true,"panel_fraction":0.5})");
    // The accented letter must reach the file as its two UTF-8 bytes, c3 a9, not as a JSON escape,
    // while the backslash is doubled as JSON demands.
    holder->setPattern(QString::fromUtf8("EPC=(\\w+) \u00e9"));
    holder->setPanelFraction(0.3);
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(rig.stored(), QByteArray(R"j({"pattern":"EPC=(\\w+) )j") + "\xc3\xa9" +
                                R"j(","panel_visible":true,"panel_fraction":0.3})j");

    // The same values again, or a fraction outside (0, 1): nothing happens.
    holder->setPanelVisible(true);
    holder->setPanelFraction(0.3);
    holder->setPanelFraction(1.5);
    // NaN compares false with everything, so a range check that only looks for values at or below
    // 0 or at or above 1 would let it through.
    holder->setPanelFraction(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(notified, 3);

    Registry again(rig.platform.platform());
    EXPECT_EQ(again.read(tagSettingsProvider)->settings(), stored("EPC=(\\w+) \u00e9", true, 0.3));
}

TEST(TagSettingsSave, ADamagedFileIsReplacedOnlyByTheNextChange) {
    Rig rig;
    rig.write("{broken");
    TagSettingsNotifier* holder = rig.start();
    EXPECT_EQ(rig.stored(), "{broken");
    // One setter call writes the full document, so the pattern and the fraction appear with their
    // defaults beside the changed visibility.
    holder->setPanelVisible(true);
    EXPECT_EQ(rig.stored(),
              R"({"pattern":"[0-9A-Fa-f]{24,}","panel_visible":true,"panel_fraction":0.5})");
}

TEST(TagSettingsSave, AFailedSaveIsReportedAndTheValueKept) {
    Rig rig;
    // The application folder's name is taken by a plain file.
    QDir().mkpath(rig.platform.documents->path());
    // With a plain file under that name the application folder can't be created, so the save has
    // nowhere to write.
    QFile blocker(rig.platform.documents->path() + "/quillon2");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TagSettingsNotifier* holder = rig.start();
    test::RecordingHost host;
    // The host must be attached before the change, or the failure message would not reach its
    // texts.
    rig.registry->read(snackBarProvider)->value()->host = &host;
    holder->setPanelVisible(true);
    // A failed save does not roll the setting back: the panel stays visible for this run.
    EXPECT_TRUE(holder->settings().panelVisible);
    EXPECT_EQ(host.texts, QStringList{"Could not save tag_settings.json"});
    EXPECT_NE(rig.log.str().find("[error]"), std::string::npos);
    // host is declared after rig and so is destroyed before it. Detaching it keeps the registry
    // from holding a pointer to a dead object.
    rig.registry->read(snackBarProvider)->value()->host = nullptr;
}

}  // namespace
}  // namespace quillon
