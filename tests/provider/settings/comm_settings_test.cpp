/*
 * Checks how the communication settings are loaded from comm_settings.json, changed through
 * setters and written back. A test builds a SettingsRig, puts a file in its temporary folder if it
 * needs one, and then reads commSettingProvider, which hands out the notifier with that file
 * loaded. The file therefore has to be in place before that read. Results are checked on three
 * sides: the record in memory, the exact bytes on disk and the captured log.
 */
#include "core/logging_notifier.h"
#include "core/registry.h"
#include "provider/comm_settings_notifier.h"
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

// The bytes saved for a record that was not loaded from a file. Its rx_timeout is 50, whereas a
// readable file that lacks the key loads 10, so the two cases write different documents.
const char kNewRecordFile[] =
    R"({"auto_reconnect":true,"tx_line_ending":2,"rx_line_ending":2,"rx_timeout":50,)"
    R"("ctrl_chars":false,"recon_timeout":10,"term_emu":false})";

// A registry on a temporary documents folder whose application log is captured.
struct SettingsRig {
    // The capturing logger goes in before a test reads commSettingProvider, so errors raised while
    // loading land in log. The pattern puts the level name first, giving lines such as "error
    // ...", which is the text loggedError searches for.
    SettingsRig() {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
        auto logger = std::make_shared<spdlog::logger>("test", sink);
        logger->set_pattern("%l %v");
        registry.read(loggingProvider)->setValue(logger);
    }
    QString path() const { return platform.documents->appDir() + "comm_settings.json"; }
    // The folder is created first because opening a file does not create missing parents. The
    // QFile closes when it leaves scope, so the content is on disk when the call returns. A failed
    // ASSERT_TRUE ends just this helper, and the calling test goes on.
    void writeFile(const QByteArray& content) const {
        QDir().mkpath(platform.documents->appDir());
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A file that is missing or cannot be opened gives an empty array, so a comparison with an
    // expected document fails instead of crashing.
    QByteArray readFile() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool loggedError() const { return log.str().find("error ") != std::string::npos; }

    test::TestPlatform platform;
    // Has to stay below platform: members are initialised in declaration order, and this
    // initialiser calls platform.platform().
    Registry registry{platform.platform()};
    std::ostringstream log;
};

// Compares field by field so that a failure shows which field of which case differs. A field added
// to CommSettings goes unchecked until it gets a line here.
void expectEqual(const CommSettings& a, const CommSettings& b, const char* name) {
    EXPECT_EQ(a.autoReconnect, b.autoReconnect) << name;
    EXPECT_EQ(a.txLineEnding, b.txLineEnding) << name;
    EXPECT_EQ(a.rxLineEnding, b.rxLineEnding) << name;
    EXPECT_EQ(a.rxTimeout, b.rxTimeout) << name;
    EXPECT_EQ(a.ctrlChars, b.ctrlChars) << name;
    EXPECT_EQ(a.reconnectTimeout, b.reconnectTimeout) << name;
    EXPECT_EQ(a.terminalEmulation, b.terminalEmulation) << name;
}

// Starts from a default record and applies the change, so a table row states just what differs
// from the defaults.
CommSettings with(std::function<void(CommSettings&)> change) {
    CommSettings s;
    change(s);
    return s;
}

TEST(CommSettingsFile, LoadsStrictlyAtCreation) {
    struct Case {
        const char* name;
        // nullopt leaves the folder without a file, which is no error. An empty string creates a
        // file of zero bytes, which is one.
        std::optional<QByteArray> file;
        CommSettings expected;
        bool error;
    };
    const CommSettings defaults;
    // Two fallbacks for rx_timeout are told apart here. With no file or a rejected one the record
    // keeps its own default, while a readable object with the key missing or null gives 10. The
    // rows that pair a bad value with "rx_timeout":100 show that one bad key discards the good
    // ones too.
    const std::vector<Case> cases = {
        {"no file", std::nullopt, defaults, false},
        {"empty object", "{}", with([](auto& s) { s.rxTimeout = 10; }), false},
        {"rx none only", R"({"rx_line_ending":0})", with([](auto& s) {
             s.rxLineEnding = LineEnding::none;
             s.rxTimeout = 10;
         }),
         false},
        {"nulls take the missing values",
         R"({"auto_reconnect":null,"tx_line_ending":null,"rx_timeout":null,"term_emu":null})",
         with([](auto& s) { s.rxTimeout = 10; }), false},
        {"every key",
         R"({"auto_reconnect":false,"tx_line_ending":3,"rx_line_ending":1,)"
         R"("rx_timeout":20,"ctrl_chars":true,"recon_timeout":1000,"term_emu":true,)"
         R"("unknown":"ignored"})",
         with([](auto& s) {
             s.autoReconnect = false;
             s.txLineEnding = LineEnding::crlf;
             s.rxLineEnding = LineEnding::lf;
             s.rxTimeout = 20;
             s.ctrlChars = true;
             s.reconnectTimeout = 1000;
             s.terminalEmulation = true;
         }),
         false},
        {"line ending 4", R"({"tx_line_ending":4,"rx_timeout":100})", defaults, true},
        {"line ending -1", R"({"rx_line_ending":-1})", defaults, true},
        {"string for a boolean", R"({"term_emu":"yes","rx_timeout":100})", defaults, true},
        {"number for a boolean", R"({"auto_reconnect":1})", defaults, true},
        {"float for an integer", R"({"rx_timeout":50.0})", defaults, true},
        {"string for an integer", R"({"recon_timeout":"10"})", defaults, true},
        {"float line ending", R"({"rx_line_ending":1.0})", defaults, true},
        {"not an object", "[1,2]", defaults, true},
        {"not json", "{\"rx_timeout\":", defaults, true},
        {"empty file", "", defaults, true},
    };
    for (const auto& c : cases) {
        // A new rig per case gives a new registry and an empty folder, so neither a loaded record
        // nor a log line carries over from the previous case.
        SettingsRig rig;
        if (c.file) {
            rig.writeFile(*c.file);
        }
        const CommSettingsNotifier* holder = rig.registry.read(commSettingProvider);
        expectEqual(holder->settings(), c.expected, c.name);
        EXPECT_EQ(rig.loggedError(), c.error) << c.name << ": " << rig.log.str();
    }
}

TEST(CommSettingsFile, SavesKeysInOrder) {
    SettingsRig rig;
    rig.registry.read(commSettingProvider)->saveCommSettings();
    EXPECT_EQ(rig.readFile(), QByteArray(kNewRecordFile));
}

TEST(CommSettingsFile, UnusedControlCharsFlagIsWrittenBack) {
    SettingsRig rig;
    rig.writeFile(R"({"ctrl_chars":true})");
    // The file held one key, so the save writes rx_timeout as 10, the value for a missing key, and
    // not the 50 of a new record.
    rig.registry.read(commSettingProvider)->saveCommSettings();
    EXPECT_EQ(
        rig.readFile(),
        QByteArray(R"({"auto_reconnect":true,"tx_line_ending":2,"rx_line_ending":2,)"
                   R"("rx_timeout":10,"ctrl_chars":true,"recon_timeout":10,"term_emu":false})"));
}

TEST(CommSettingsFile, BadFileIsOverwrittenByTheNextSave) {
    SettingsRig rig;
    rig.writeFile(R"({"term_emu":"yes"})");
    // The rejected file left the defaults in memory, so the save produces the same bytes as a
    // first save.
    rig.registry.read(commSettingProvider)->saveCommSettings();
    EXPECT_EQ(rig.readFile(), QByteArray(kNewRecordFile));
}

TEST(CommSettingsFile, SaveFailureThrows) {
    SettingsRig rig;
    // A plain file where the application folder should be makes the folder impossible.
    QFile blocker(rig.platform.documents->path() + "/quillon2");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Read outside EXPECT_THROW: creating the notifier has to succeed with the folder blocked, and
    // the exception must come from the save.
    auto* holder = rig.registry.read(commSettingProvider);
    EXPECT_THROW(holder->saveCommSettings(), std::runtime_error);
}

TEST(CommSettingsHolder, SettersNotifyAndNeverSave) {
    SettingsRig rig;
    auto* holder = rig.registry.read(commSettingProvider);
    int notifications = 0;
    QObject::connect(holder, &Notifier::changed, [&] { ++notifications; });

    // The six values differ from the defaults, for example 500 against 50 for the receive timeout,
    // so six notifications are due even if a setter were to ignore an unchanged value.
    holder->txLineEnding(LineEnding::lf);
    holder->rxLineEnding(LineEnding::none);
    holder->rxTimeout(500);
    holder->reconnectTimeout(1000);
    holder->autoReconnect(false);
    holder->terminalEmulation(true);
    EXPECT_EQ(notifications, 6);
    EXPECT_FALSE(QFileInfo::exists(rig.path()));

    holder->saveCommSettings();
    EXPECT_EQ(
        rig.readFile(),
        QByteArray(R"({"auto_reconnect":false,"tx_line_ending":1,"rx_line_ending":0,)"
                   R"("rx_timeout":500,"ctrl_chars":false,"recon_timeout":1000,"term_emu":true})"));
    // Still six, so saving does not count as a change.
    EXPECT_EQ(notifications, 6);
}

TEST(CommSettingsRecord, RoundTripsThroughJson) {
    CommSettings s;
    s.txLineEnding = LineEnding::none;
    s.rxLineEnding = LineEnding::crlf;
    // Zero, like LineEnding::none with its index 0, has to survive as a value and not be mistaken
    // for a missing key, which would come back as 10.
    s.rxTimeout = 0;
    s.ctrlChars = true;
    // Going through dump and parse gives fromJson the number types a real file would give, not
    // those toMap happened to store.
    const auto back = CommSettings::fromJson(nlohmann::json::parse(s.toMap().dump()));
    expectEqual(back, s, "round trip");
}

}  // namespace
}  // namespace quillon
