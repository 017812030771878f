/*
 * Checks how the terminal encoding setting travels between its JSON file, the settings holder and
 * the terminal model. A test builds a Rig, seeds the file with write() if it needs one, and only
 * then calls start(), because the holder reads the file when it is created. The parameterised
 * suite covers loading and the error log; the two tests after it cover saving a change and the
 * effect of a change on text the model receives later.
 */
#include "core/logging_notifier.h"
#include "core/registry.h"
#include "provider/comm_settings_notifier.h"
#include "provider/terminal_model.h"
#include "provider/terminal_settings_notifier.h"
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

// A registry whose application log is captured in `log`.
struct Rig {
    test::TestPlatform platform;
    std::ostringstream log;
    // Declared last so that it is destroyed first: the logger set in start() writes into `log` by
    // reference, and the stream has to outlive it.
    std::optional<Registry> registry;

    // The name is appended without a separator, so appDir() has to end with one for the file to
    // lie inside that folder.
    QString path(const char* name = "terminal_settings.json") const {
        return platform.documents->appDir() + name;
    }
    void write(const QByteArray& content) const {
        // QFile::open() creates a file but not the folders above it.
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        // A failed ASSERT leaves only write(), not the calling test, which then goes on without
        // the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A missing file and an empty one both give an empty array; tests that must tell them apart
    // ask QFileInfo::exists().
    QByteArray stored(const char* name = "terminal_settings.json") const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The logger goes in before the settings provider is read, since an error found while loading
    // would otherwise miss `log`.
    TerminalSettingsNotifier* start() {
        registry.emplace(platform.platform());
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_st>(log);
        registry->read(loggingProvider)->setValue(std::make_shared<spdlog::logger>("test", sink));
        return registry->read(terminalSettingsProvider);
    }
};

struct FileCase {
    const char* name;
    std::optional<QByteArray> content;         // nullopt: no file
    std::optional<TerminalEncoding> expected;  // nullopt: rejected, the default stays
};

class TerminalSettingsFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(TerminalSettingsFileTest, LoadsAtCreationOrKeepsTheDefault) {
    const FileCase& c = GetParam();
    Rig rig;
    if (c.content) {
        rig.write(*c.content);
    }
    TerminalSettingsNotifier* holder = rig.start();
    EXPECT_EQ(holder->settings().encoding, c.expected.value_or(TerminalEncoding::latin1));
    const bool logged = rig.log.str().find("[error]") != std::string::npos;
    // An error is due exactly when a file was there and was rejected. No file at all is a normal
    // start and logs nothing.
    EXPECT_EQ(logged, c.content && !c.expected) << rig.log.str();
    // Reading never rewrites the file.
    if (c.content) {
        EXPECT_EQ(rig.stored(), *c.content);
    } else {
        EXPECT_FALSE(QFileInfo::exists(rig.path()));
    }
}

// A missing key or null counts as "not set" and gives the default quietly, while 1.0 is refused
// although it equals 1. A file of zero bytes is an error, unlike no file. The lambda turns `name`
// into the test's suffix, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Files, TerminalSettingsFileTest,
    ::testing::Values(
        FileCase{"NoFile", std::nullopt, TerminalEncoding::latin1},
        FileCase{"Latin1", QByteArray(R"({"encoding":0})"), TerminalEncoding::latin1},
        FileCase{"Utf8", QByteArray(R"({"encoding":1})"), TerminalEncoding::utf8},
        FileCase{"MissingKey", QByteArray(R"({"other":1})"), TerminalEncoding::latin1},
        FileCase{"Null", QByteArray(R"({"encoding":null})"), TerminalEncoding::latin1},
        FileCase{"OutOfRange", QByteArray(R"({"encoding":2})"), std::nullopt},
        FileCase{"Negative", QByteArray(R"({"encoding":-1})"), std::nullopt},
        FileCase{"Fraction", QByteArray(R"({"encoding":1.0})"), std::nullopt},
        FileCase{"Text", QByteArray(R"({"encoding":"UTF-8"})"), std::nullopt},
        FileCase{"NotJson", QByteArray(R"({"encoding":)"), std::nullopt},
        FileCase{"NotAnObject", QByteArray("[1]"), std::nullopt},
        FileCase{"Empty", QByteArray(""), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalSettingsSave, AChoiceIsSavedAtOnceInItsOwnFileAndReadBack) {
    Rig rig;
    rig.write(R"({"encoding":7})");  // damaged: left alone until the next change
    TerminalSettingsNotifier* holder = rig.start();
    int notified = 0;
    QObject::connect(holder, &Notifier::changed, [&] { ++notified; });

    holder->setEncoding(TerminalEncoding::utf8);
    EXPECT_EQ(rig.stored(), R"({"encoding":1})");
    holder->setEncoding(TerminalEncoding::utf8);
    // Two calls, one signal: choosing the value already in force notifies nobody.
    EXPECT_EQ(notified, 1);
    // The communication settings file is not touched.
    EXPECT_FALSE(QFileInfo::exists(rig.path("comm_settings.json")));

    // A second registry on the same platform builds its own holder, so utf8 can only come from the
    // saved file.
    Registry again(rig.platform.platform());
    EXPECT_EQ(again.read(terminalSettingsProvider)->settings().encoding, TerminalEncoding::utf8);
}

TEST(TerminalSettingsSave, TheModelReadsAsChosen) {
    Rig rig;
    rig.write(R"({"encoding":1})");
    TerminalSettingsNotifier* holder = rig.start();
    TerminalModel& model = *rig.registry->read(terminalProvider)->value();
    EXPECT_TRUE(model.isUtf8());
    model.write(QByteArrayView("\xC3\xBC"));
    holder->setEncoding(TerminalEncoding::latin1);
    EXPECT_FALSE(model.isUtf8());
    model.write(QByteArrayView("\xC3\xBC"));
    // The same two bytes are written twice: as UTF-8 they make one character, as Latin-1 two. The
    // row therefore holds three, and the first shows that a change of encoding leaves text already
    // written as it was.
    EXPECT_EQ(model.rowText(0), QString::fromUtf8("üÃ¼"));
}

}  // namespace
}  // namespace quillon
