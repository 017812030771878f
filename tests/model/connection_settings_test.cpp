/*
 * Reads connection settings from JSON objects, writes them back and checks their text form and the
 * table of baud rates. Reading is all or nothing: a table pairs each object with either the full
 * record expected or nothing, which means the reader must throw. Writing is compared as exact
 * text, and a round trip through that text must give an equal record. The rate list is kept in
 * step with its enumerators by position.
 */
#include "model/connection_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillon {
namespace {

using Json = nlohmann::json;

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters and digits.
struct ReadCase {
    const char* name;
    const char* json;
    std::optional<ConnectionSettings> expected;  // empty: the reading fails
};

// Builds a record in the order of the written keys. An empty pair of braces for an optional
// argument means the value is absent.
ConnectionSettings make(ConnectionType type, std::optional<QString> addr, std::optional<int> port,
                        std::optional<QString> serial, int baudrate) {
    ConnectionSettings s;
    s.connType = type;
    s.ipAddr = std::move(addr);
    s.ipPort = port;
    s.serialPort = std::move(serial);
    s.baudrate = baudrate;
    return s;
}

class ConnectionSettingsRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ConnectionSettingsRead, ReadsOrRejectsTheWholeObject) {
    const ReadCase& c = GetParam();
    // Parsed outside the check for a throw, so every case must be valid JSON; what is under test
    // is the shape of the object, not its syntax.
    const Json json = Json::parse(c.json);
    if (!c.expected) {
        // The JSON library's own exceptions do not derive from std::runtime_error, so one that
        // leaks out of the reader fails here.
        EXPECT_THROW(ConnectionSettings::fromJson(json), std::runtime_error);
        return;
    }
    EXPECT_EQ(ConnectionSettings::fromJson(json), *c.expected);
}

// The type and the rate are required and must be integers; 1.0 and "1" are both refused. The
// address, port and serial name may be missing or null, which read the same, but a value of the
// wrong type rejects the whole object. A rate such as 1234 is kept although no enumerator stands
// for it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionSettingsRead,
    ::testing::Values(
        ReadCase{"serialWithoutPort", R"({"connType":1,"baudrate":9600})",
                 make(ConnectionType::serial, {}, {}, {}, 9600)},
        ReadCase{"tcpComplete",
                 R"({"connType":0,"ipAddr":"192.168.1.7","ipPort":10001,"baudrate":115200})",
                 make(ConnectionType::tcp, "192.168.1.7", 10001, {}, 115200)},
        ReadCase{
            "nullsAndUnknownKeys",
            R"({"connType":1,"ipAddr":null,"ipPort":null,"serialPort":"/dev/ttyUSB0","baudrate":921600,"x":[1]})",
            make(ConnectionType::serial, {}, {}, "/dev/ttyUSB0", 921600)},
        ReadCase{"rateOutsideTheOfferedList", R"({"connType":1,"baudrate":1234})",
                 make(ConnectionType::serial, {}, {}, {}, 1234)},
        ReadCase{"connTypeTwo", R"({"connType":2,"baudrate":9600})", std::nullopt},
        ReadCase{"connTypeNegative", R"({"connType":-1,"baudrate":9600})", std::nullopt},
        ReadCase{"connTypeAsString", R"({"connType":"1","baudrate":9600})", std::nullopt},
        ReadCase{"connTypeAsFloat", R"({"connType":1.0,"baudrate":9600})", std::nullopt},
        ReadCase{"connTypeNull", R"({"connType":null,"baudrate":9600})", std::nullopt},
        ReadCase{"connTypeMissing", R"({"baudrate":9600})", std::nullopt},
        ReadCase{"baudrateMissing", R"({"connType":1})", std::nullopt},
        ReadCase{"baudrateAsString", R"({"connType":1,"baudrate":"9600"})", std::nullopt},
        ReadCase{"baudrateAsFloat", R"({"connType":1,"baudrate":9600.0})", std::nullopt},
        ReadCase{"ipAddrAsNumber", R"({"connType":0,"ipAddr":5,"baudrate":9600})", std::nullopt},
        ReadCase{"ipPortAsString", R"({"connType":0,"ipPort":"80","baudrate":9600})", std::nullopt},
        ReadCase{"ipPortAsFloat", R"({"connType":0,"ipPort":80.5,"baudrate":9600})", std::nullopt},
        ReadCase{"serialPortAsBool", R"({"connType":1,"serialPort":true,"baudrate":9600})",
                 std::nullopt},
        ReadCase{"notAnObject", R"([1,9600])", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// These defaults are also what an untouched record writes out, so changing one changes the
// expected text in the next test.
TEST(ConnectionSettings, FreshRecordIsTcpAt115200WithNothingElse) {
    const ConnectionSettings fresh;
    EXPECT_EQ(fresh.connType, ConnectionType::tcp);
    EXPECT_EQ(fresh.baudrate, 115200);
    EXPECT_FALSE(fresh.ipAddr || fresh.ipPort || fresh.serialPort);
}

// Key order is part of the check. The library's default object type sorts its keys, which would
// put baudrate first, so the map returned has to keep the order of insertion. Absent values are
// written as null, not left out.
TEST(ConnectionSettings, WritesAllFiveKeysInOrderWithNulls) {
    EXPECT_EQ(ConnectionSettings().toMap().dump(),
              R"({"connType":0,"ipAddr":null,"ipPort":null,"serialPort":null,"baudrate":115200})");
    EXPECT_EQ(
        make(ConnectionType::serial, {}, {}, "/dev/ttyUSB0", 9600).toMap().dump(),
        R"({"connType":1,"ipAddr":null,"ipPort":null,"serialPort":"/dev/ttyUSB0","baudrate":9600})");
}

TEST(ConnectionSettings, WrittenAndReadBackIsEqual) {
    for (const ConnectionSettings& original :
         {ConnectionSettings(), make(ConnectionType::tcp, "host.local", 23, {}, 57600),
          make(ConnectionType::serial, {}, {}, "/dev/ttyACM1", 1000000)}) {
        // Goes through text and into the sorting object type, so reading cannot depend on the
        // order of the keys.
        const Json reread = Json::parse(original.toMap().dump());
        EXPECT_EQ(ConnectionSettings::fromJson(reread), original)
            << original.toString().toStdString();
    }
}

// Fields appear without labels, so their position alone tells them apart; an absent one must still
// be shown as null to hold its place.
TEST(ConnectionSettings, TextForm) {
    EXPECT_EQ(make(ConnectionType::serial, {}, {}, "/dev/ttyUSB0", 115200).toString(),
              QStringLiteral("{ConnectionType.serial, null, null, /dev/ttyUSB0, 115200}"));
    EXPECT_EQ(make(ConnectionType::tcp, "10.0.0.2", 4001, {}, 9600).toString(),
              QStringLiteral("{ConnectionType.tcp, 10.0.0.2, 4001, null, 9600}"));
}

TEST(Baudrate, RatesAndNamesInOfferedOrder) {
    const int rates[] = {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600, 1000000};
    // Stops the test on a mismatch, since the loop would otherwise read past the end of the
    // shorter table.
    ASSERT_EQ(std::size(rates), allBaudrates.size());
    for (std::size_t i = 0; i < allBaudrates.size(); ++i) {
        // Each enumerator's value equals its position in the list, so inserting a rate in the
        // middle renumbers the ones after it.
        EXPECT_EQ(int(allBaudrates[i]), int(i));
        EXPECT_EQ(rateOf(allBaudrates[i]), rates[i]);
        EXPECT_EQ(toString(allBaudrates[i]), QStringLiteral("Baudrate.b%1").arg(rates[i]));
        EXPECT_EQ(baudrateFromRate(rates[i]), allBaudrates[i]);
    }
    // A rate without an enumerator gives an empty result here, while reading settings accepts such
    // a number as it is.
    EXPECT_FALSE(baudrateFromRate(4800));
    EXPECT_EQ(toString(ConnectionType::tcp), QStringLiteral("ConnectionType.tcp"));
    EXPECT_EQ(toString(ConnectionType::serial), QStringLiteral("ConnectionType.serial"));
}

}  // namespace
}  // namespace quillon
