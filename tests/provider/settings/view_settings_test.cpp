/*
 * Checks how the view settings are read from view_settings.json, changed by setters, saved, and
 * how the window orientation is toggled. A test prepares the folder, calls Rig::start() to build
 * the registry with a captured log, and obtains the holder, which comes with the file already
 * loaded. Two parameterised suites cover the documents that are accepted or rejected and the
 * orientation flips. Setters and toggles announce a change but leave the disk alone until
 * saveViewSettings() is called.
 */
#include "core/logging_notifier.h"
#include "core/registry.h"
#include "provider/view_settings_notifier.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <spdlog/sinks/ostream_sink.h>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace quillon {
namespace {

// The document of an untouched record. The enumerations are stored as their index, and the font
// size keeps its fraction as 13.0, which matters because a whole number is refused on reading.
constexpr char kDefaultsDocument[] =
    R"({"chat_style":false,"ts_format":1,"rx_hex":false,"tx_hex":false,"show_cmd":false,)"
    R"("show_line_endings":false,"font_size":13.0,"orientation":2,"response_limit":1000})";

// The name is appended without a separator, so appDir() has to end with one.
QString filePathIn(const test::TestPlatform& platform) {
    return platform.documents->appDir() + QStringLiteral("view_settings.json");
}

// Creates the parent folder of the given path, so it serves both for a settings file and for a
// plain file put in the way of a folder. ASSERT_TRUE returns from this helper alone and does not
// end the test.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A registry whose application log is captured in `log`.
struct Rig {
    test::TestPlatform platform;
    std::ostringstream log;
    // Empty until start(), which lets a test lay out files first. Being the last member it is
    // destroyed first, while the log stream and the platform it works with still exist.
    std::optional<Registry> registry;

    // Installs the logger before the holder is asked for, so load errors are captured. No pattern
    // is set, and spdlog's default one writes the level in brackets, hence the search for
    // "[error]" in the tests.
    void start() {
        registry.emplace(platform.platform());
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_st>(log);
        registry->read(loggingProvider)->setValue(std::make_shared<spdlog::logger>("test", sink));
    }
    // Must follow start(), since it dereferences the optional registry without a check.
    ViewSettingsNotifier* holder() { return registry->read(viewSettingProvider); }
};

// The nine fields all differ from the defaults, for example 26.0 against 13.0 and 250 against
// 1000, so a field dropped on load or save shows up as a difference.
ViewSettings nonDefaults() {
    ViewSettings s;
    s.chatStyle = true;
    s.tsFormat = TimestampFormat::ms;
    s.rxAsHex = true;
    s.txAsHex = true;
    s.showCommands = true;
    s.showLineEndings = true;
    s.fontSize = 26.0;
    s.orientation = MainWindowOrientation::vertical;
    s.responseLimit = 250;
    return s;
}

// ---- Reading the file ----

struct FileCase {
    // Also used as the name of the generated test, so it has to be unique and made of letters and
    // digits.
    const char* name;
    std::optional<QByteArray> content;     // nullopt: no file
    std::optional<ViewSettings> expected;  // nullopt: rejected, the defaults stay
};

ViewSettings withFont(double size) {
    ViewSettings s;
    s.fontSize = size;
    return s;
}

// What a file with the other eight values but no response_limit should load as.
ViewSettings nonDefaultsWithDefaultLimit() {
    ViewSettings s = nonDefaults();
    s.responseLimit = 1000;
    return s;
}

class ViewSettingsFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(ViewSettingsFileTest, LoadsAtCreationOrKeepsTheDefaults) {
    const FileCase& c = GetParam();
    Rig rig;
    if (c.content) {
        writeFile(filePathIn(rig.platform), *c.content);
    }
    rig.start();
    int notified = 0;
    ViewSettingsNotifier* holder = rig.holder();
    // Connected once the holder exists, so it counts what is announced after loading; nothing
    // should be.
    QObject::connect(holder, &Notifier::changed, [&] { ++notified; });

    const ViewSettings expected = c.expected.value_or(ViewSettings{});
    EXPECT_EQ(holder->settings(), expected);
    EXPECT_EQ(notified, 0);
    const bool logged = rig.log.str().find("[error]") != std::string::npos;
    // An error is expected exactly when a file exists and is rejected. A missing file is the
    // normal first start and logs nothing.
    EXPECT_EQ(logged, c.content && !c.expected) << rig.log.str();
    // Reading never rewrites the file.
    if (c.content) {
        QFile file(filePathIn(rig.platform));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), *c.content);
    }
}

// Values are checked strictly and one bad value drops the rest: with "font_size":16 the chat_style
// beside it is lost too, while 16.0 is accepted. Index 3 is valid for ts_format but out of range
// for orientation. The limit 99999999999 is a proper integer but exceeds the 2147483647 that fits
// a 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Files, ViewSettingsFileTest,
    ::testing::Values(
        FileCase{"NoFile", std::nullopt, ViewSettings{}},
        FileCase{"DefaultsDocument", QByteArray(kDefaultsDocument), ViewSettings{}},
        FileCase{"AllStored",
                 QByteArray(R"({"chat_style":true,"ts_format":3,"rx_hex":true,"tx_hex":true,)"
                            R"("show_cmd":true,"show_line_endings":true,"font_size":26.0,)"
                            R"("orientation":1,"response_limit":250})"),
                 nonDefaults()},
        FileCase{"MissingLimitGives1000",
                 QByteArray(R"({"chat_style":true,"ts_format":3,"rx_hex":true,"tx_hex":true,)"
                            R"("show_cmd":true,"show_line_endings":true,"font_size":26.0,)"
                            R"("orientation":1})"),
                 nonDefaultsWithDefaultLimit()},
        FileCase{"NullsAndEmptyObjectGiveDefaults",
                 QByteArray(R"({"chat_style":null,"ts_format":null,"font_size":null,)"
                            R"("orientation":null,"response_limit":null})"),
                 ViewSettings{}},
        FileCase{"FontSizeWithFraction", QByteArray(R"({"font_size":16.0})"), withFont(16.0)},
        FileCase{"FontSizeInteger", QByteArray(R"({"chat_style":true,"font_size":16})"),
                 std::nullopt},
        FileCase{"OrientationOutOfRange", QByteArray(R"({"show_cmd":true,"orientation":3})"),
                 std::nullopt},
        FileCase{"TimestampOutOfRange", QByteArray(R"({"ts_format":4})"), std::nullopt},
        FileCase{"NegativeIndex", QByteArray(R"({"ts_format":-1})"), std::nullopt},
        FileCase{"BooleanAsText", QByteArray(R"({"rx_hex":"true"})"), std::nullopt},
        FileCase{"LimitWithFraction", QByteArray(R"({"response_limit":2.5})"), std::nullopt},
        FileCase{"LimitBeyondInt", QByteArray(R"({"response_limit":99999999999})"), std::nullopt},
        FileCase{"NotJson", QByteArray("{\"chat_style\":tru"), std::nullopt},
        FileCase{"NotAnObject", QByteArray("[1,2,3]"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Writing the file and the setters ----

TEST(ViewSettingsSaveTest, DefaultsWriteTheExactDocument) {
    Rig rig;
    rig.start();
    rig.holder()->saveViewSettings();
    QFile file(filePathIn(rig.platform));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(kDefaultsDocument));
}

TEST(ViewSettingsSaveTest, SettersNotifyWithoutSavingAndSaveRoundTrips) {
    Rig rig;
    rig.start();
    ViewSettingsNotifier* holder = rig.holder();
    int notified = 0;
    QObject::connect(holder, &Notifier::changed, [&] { ++notified; });

    // Each value differs from its default, so the nine setter calls make nine real changes and
    // nine notifications.
    const ViewSettings want = nonDefaults();
    holder->chatStyle(want.chatStyle);
    holder->tsFormat(want.tsFormat);
    holder->rxAsHex(want.rxAsHex);
    holder->txAsHex(want.txAsHex);
    holder->showCommands(want.showCommands);
    holder->showLineEndings(want.showLineEndings);
    holder->fontSize(want.fontSize);
    holder->orientation(want.orientation);
    holder->responseLimit(want.responseLimit);
    EXPECT_EQ(notified, 9);
    EXPECT_EQ(holder->settings(), want);
    // Nine changes and still no file: writing is left to the explicit save.
    EXPECT_FALSE(QFileInfo::exists(filePathIn(rig.platform)));

    holder->saveViewSettings();
    QFile file(filePathIn(rig.platform));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              QByteArray(R"({"chat_style":true,"ts_format":3,"rx_hex":true,"tx_hex":true,)"
                         R"("show_cmd":true,"show_line_endings":true,"font_size":26.0,)"
                         R"("orientation":1,"response_limit":250})"));

    // A second registry on the same folder has to load the saved file for itself, so the record
    // cannot come from the first holder's memory.
    Registry again(rig.platform.platform());
    EXPECT_EQ(again.read(viewSettingProvider)->settings(), want);
}

TEST(ViewSettingsSaveTest, UnwritableFolderThrows) {
    Rig rig;
    // The application folder's name is taken by a plain file.
    writeFile(rig.platform.documents->path() + QStringLiteral("/quillon2"), "x");
    rig.start();
    EXPECT_THROW(rig.holder()->saveViewSettings(), std::runtime_error);
}

// ---- Toggling the orientation ----

struct ToggleCase {
    const char* name;
    MainWindowOrientation from;
    QSizeF size;
    MainWindowOrientation to;
};

class ToggleOrientationTest : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(ToggleOrientationTest, FlipsAndNotifiesWithoutSaving) {
    const ToggleCase& c = GetParam();
    Rig rig;
    rig.start();
    ViewSettingsNotifier* holder = rig.holder();
    // Set before the signal is connected, so that the one notification expected below belongs to
    // the toggle.
    holder->orientation(c.from);
    int notified = 0;
    QObject::connect(holder, &Notifier::changed, [&] { ++notified; });

    holder->toggleOrientation(c.size);
    EXPECT_EQ(holder->settings().orientation, c.to);
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(QFileInfo::exists(filePathIn(rig.platform)));

    // A second toggle swaps the fixed axis and never returns to auto.
    holder->toggleOrientation(c.size);
    // The expectation is the opposite of the first result. From auto in a landscape window the
    // first toggle gives vertical and the second horizontal.
    EXPECT_EQ(holder->settings().orientation, c.to == MainWindowOrientation::horizontal
                                                  ? MainWindowOrientation::vertical
                                                  : MainWindowOrientation::horizontal);
}

using O = MainWindowOrientation;
// The two other sizes are one unit away from this square, which pins down the comparison at its
// boundary.
const QSizeF kSquare{400, 400};
const QSizeF kLandscape{401, 400};
const QSizeF kPortrait{400, 401};

// A fixed orientation flips whatever the size is. From auto the size decides: 401 x 400 gives
// vertical, while 400 x 401 gives horizontal, and the square 400 x 400 goes with the portrait
// case.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ToggleOrientationTest,
    ::testing::Values(ToggleCase{"HorizontalSquare", O::horizontal, kSquare, O::vertical},
                      ToggleCase{"HorizontalLandscape", O::horizontal, kLandscape, O::vertical},
                      ToggleCase{"HorizontalPortrait", O::horizontal, kPortrait, O::vertical},
                      ToggleCase{"VerticalSquare", O::vertical, kSquare, O::horizontal},
                      ToggleCase{"VerticalLandscape", O::vertical, kLandscape, O::horizontal},
                      ToggleCase{"VerticalPortrait", O::vertical, kPortrait, O::horizontal},
                      ToggleCase{"AutoSquare", O::autoOrientation, kSquare, O::horizontal},
                      ToggleCase{"AutoLandscape", O::autoOrientation, kLandscape, O::vertical},
                      ToggleCase{"AutoPortrait", O::autoOrientation, kPortrait, O::horizontal}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon
