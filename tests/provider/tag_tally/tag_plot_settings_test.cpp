// The tag plot's own settings file, "tag_plot_settings.json": read strictly
// at creation (a damaged file is logged and left as it is), written at once
// and atomically on a change, apart from "tag_settings.json".
#include "core/logging_notifier.h"
#include "core/registry.h"
#include "provider/tag_plot_settings_notifier.h"
#include "provider/tag_settings_notifier.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <spdlog/sinks/ostream_sink.h>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

namespace quillon {
namespace {

// The sink made in start() holds a reference to log, and the registry holds the logger. Members
// are destroyed in reverse order, so registry goes first while log and platform still exist. Keep
// this order.
struct PlotRig {
    test::TestPlatform platform;
    std::ostringstream log;
    std::optional<Registry> registry;

    QString path() const { return platform.documents->appDir() + "tag_plot_settings.json"; }
    // The file is closed when it leaves scope, so the content is on disk before start() is called.
    // A failed ASSERT_TRUE returns from this helper only, not from the calling test, and needs the
    // return type to be void.
    void write(const QByteArray& content) const {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A missing file and an empty one both come back as an empty array, so this alone can't show
    // that a file exists.
    QByteArray stored() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The logger has to be in place before tagPlotSettingsProvider is read: that read creates the
    // holder, which loads the file at once and logs a refusal then. The other way round, the error
    // would miss the captured log.
    TagPlotSettingsNotifier* start() {
        registry.emplace(platform.platform());
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_st>(log);
        registry->read(loggingProvider)->setValue(std::make_shared<spdlog::logger>("test", sink));
        return registry->read(tagPlotSettingsProvider);
    }
};

struct PlotFileCase {
    const char* name;
    QByteArray content;
    std::optional<QString> expected;  // nullopt: refused, not split
};

class TagPlotSettingsFileTest : public ::testing::TestWithParam<PlotFileCase> {};

TEST_P(TagPlotSettingsFileTest, ReadsTheFieldOrLogsAndIgnoresTheFile) {
    const PlotFileCase& c = GetParam();
    PlotRig rig;
    rig.write(c.content);
    TagPlotSettingsNotifier* holder = rig.start();
    // A refused file and a file without a split both give an empty field here. Only the log check
    // below tells "ant 1", which must log an error, from an empty name, which must not.
    EXPECT_EQ(holder->settings().splitField, c.expected.value_or(QString()));
    const bool logged = rig.log.str().find("[error]") != std::string::npos;
    EXPECT_EQ(logged, !c.expected.has_value()) << rig.log.str();
    EXPECT_EQ(rig.stored(), c.content);  // reading never rewrites it
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Files, TagPlotSettingsFileTest,
    ::testing::Values(PlotFileCase{"Field", R"({"split_field":"ant"})", QStringLiteral("ant")},
                      PlotFileCase{"NotSplit", R"({"split_field":""})", QString()},
                      PlotFileCase{"NullIsTheDefault", R"({"split_field":null})", QString()},
                      PlotFileCase{"UnknownKeysAreLeftAlone", R"({"other":1})", QString()},
                      PlotFileCase{"Underscores", R"({"split_field":"_ant_2"})",
                                   QStringLiteral("_ant_2")},
                      PlotFileCase{"NotAGroupName", R"({"split_field":"ant 1"})", std::nullopt},
                      PlotFileCase{"StartsWithADigit", R"({"split_field":"1ant"})", std::nullopt},
                      PlotFileCase{"AsNumber", R"({"split_field":3})", std::nullopt},
                      PlotFileCase{"NotJson", R"({"split_field":"a)", std::nullopt},
                      PlotFileCase{"NotAnObject", "[]", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TagPlotSettingsSave, AChangeIsWrittenAtOnceInAFileOfItsOwn) {
    PlotRig rig;
    // Starting from a damaged file makes the save below prove a second thing: the first change
    // replaces the broken content with a whole document.
    rig.write("{broken");
    TagPlotSettingsNotifier* holder = rig.start();
    // The change of visibility makes tag_settings.json exist. Its bytes are taken before the split
    // field is set, so the later comparison shows whether saving the plot settings touched it.
    const QByteArray tagSettings = [&] {
        rig.registry->read(tagSettingsProvider)->setPanelVisible(true);
        QFile f(rig.platform.documents->appDir() + "tag_settings.json");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    int notified = 0;
    QObject::connect(holder, &Notifier::changed, [&] { ++notified; });
    holder->setSplitField("ant");
    // Setting the value already in force must not notify, so the two calls give one notification.
    holder->setSplitField("ant");
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(rig.stored(), R"({"split_field":"ant"})");
    // The tag settings keep their own keys and nothing else.
    QFile f(rig.platform.documents->appDir() + "tag_settings.json");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), tagSettings);
    EXPECT_EQ(tagSettings,
              R"({"pattern":"[0-9A-Fa-f]{24,}","panel_visible":true,"panel_fraction":0.5})");
    // Written whole through a temporary file: nothing else is left in the folder.
    EXPECT_EQ(QDir(rig.platform.documents->appDir()).entryList(QDir::Files),
              (QStringList{"tag_plot_settings.json", "tag_settings.json"}));

    // The first registry is still alive here, so "ant" can only come from what was already written
    // to disk, not from a save at destruction.
    Registry again(rig.platform.platform());
    EXPECT_EQ(again.read(tagPlotSettingsProvider)->settings().splitField, "ant");
}

}  // namespace
}  // namespace quillon
