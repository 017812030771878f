/*
 * Checks the input rules of a TCP form in three tables: which texts the port field lets in, which
 * message an address earns, and which message a port earns next to its address. A missing message
 * means the input is accepted. The rules build on each other: the field lets in an empty text and
 * zero, so portError has to judge both later, and it reads the address before it complains about
 * an empty port.
 */
#include "view_logic/tcp_form_rules.h"

#include <gtest/gtest.h>

#include <optional>

namespace quillon {
namespace {

// The verdict is not purely numeric: "00123" passes, while "06666" is refused although 6666 is
// within range. The field must also accept an empty text, or the user could not clear it while
// typing.
TEST(TcpFormRules, PortFieldKeepsOnlyTextsThePortPatternMatches) {
    struct Case {
        const char* text;
        bool allowed;
    };
    const Case cases[] = {
        {"", true},      {"0", true},     {"1234", true},   {"9999", true},
        {"10000", true}, {"65535", true}, {"65536", false}, {"70000", false},
        {"00123", true}, {"55555", true}, {"06666", false}, {"123456", false},
        {"12a", false},  {"-1", false},   {" 80", false},   {"4001", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tcp_form::isPortTextAllowed(QString::fromLatin1(c.text)), c.allowed) << c.text;
    }
}

TEST(TcpFormRules, AddressMessages) {
    const QString invalid = QStringLiteral("Please enter a valid IP address or URL");
    struct Case {
        const char* text;
        std::optional<QString> message;
    };
    // Host names do not pass merely for being letters: "localhost" is accepted, "abc" and "MYHOST"
    // are not.
    const Case cases[] = {
        {"", QStringLiteral("Please enter an IP address or URL")},
        {"192.168.1.10", std::nullopt},
        {"localhost", std::nullopt},
        {"reader.local", std::nullopt},
        {"http://reader.local:4001/x", std::nullopt},
        {"abc", invalid},
        {"MYHOST", invalid},
        {"10.0.0", invalid},
        {"192.168.1.300", invalid},
        // IPv6 addresses, bare or in brackets, with or without a port.
        {"::1", std::nullopt},
        {"[::1]", std::nullopt},
        {"[::1]:4001", std::nullopt},
        {"fe80::1", std::nullopt},
        {"http://[::1]:4001/x", std::nullopt},
        // What the connector could not use is refused here already.
        {"[::1", invalid},
        {"::g", invalid},
        {"reader.local:99999", invalid},
        {"reader.local:0", invalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tcp_form::addressError(QString::fromLatin1(c.text)), c.message) << c.text;
    }
    EXPECT_EQ(tcp_form::portError(QString()), QStringLiteral("Please enter a port"));
    EXPECT_EQ(tcp_form::portError(QStringLiteral("4001")), std::nullopt);
}

TEST(TcpFormRules, AnEmptyPortFieldIsFineWhenTheAddressNamesItsPort) {
    const QString needed = QStringLiteral("Please enter a port");
    struct Case {
        const char* port;
        const char* address;
        std::optional<QString> message;
    };
    // An address excuses an empty port field, never a wrong one: "00000" beside "reader.local:23"
    // still fails, although 23 would be usable. The bare "::1" names no port, since its colons
    // belong to the address.
    const Case cases[] = {
        {"", "[::1]:4001", std::nullopt},
        {"", "reader.local:23", std::nullopt},
        {"", "http://h:5/x", std::nullopt},
        {"", "::1", needed},
        {"", "reader.local", needed},
        {"", "", needed},
        {"4001", "::1", std::nullopt},
        // The field's pattern lets a zero through; no link can use it.
        {"0", "reader.local", QStringLiteral("Please enter a port from 1 to 65535")},
        {"00000", "reader.local:23", QStringLiteral("Please enter a port from 1 to 65535")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tcp_form::portError(QString::fromLatin1(c.port), QString::fromLatin1(c.address)),
                  c.message)
            << c.port << " / " << c.address;
    }
}

}  // namespace
}  // namespace quillon
