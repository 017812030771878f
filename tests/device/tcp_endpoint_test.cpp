// The one reader of typed TCP addresses: from what the user typed (and the
// port field) to the host and port the socket connects to, or a clear error.

#include "device/comm/tcp_endpoint.h"

#include <gtest/gtest.h>

#include <optional>

namespace quillon {
namespace {

// Runs a table of accepted inputs through parseTcpTarget and tcpLinkText, so both must read the
// same text and port field alike. The rows fix what is dropped on the way to the host: surrounding
// blanks, a scheme, a user name before '@', and any path, query or fragment. An IPv6 zone such as
// %eth0 stays in the host, as do an underscore and a trailing dot.
TEST(TcpEndpoint, TypedTextLeadsToTheHostAndPortTheSocketConnectsTo) {
    struct Case {
        const char* address;
        // nullopt means no port was given in the field, which is not the same as 0: a 0 counts as
        // given and is refused in the next test.
        std::optional<int> portField;
        const char* host;
        int port;
        // Brackets go only around an IPv6 host: "::1" with 4001 becomes "[::1]:4001", since
        // "::1:4001" would read as another address.
        const char* shown;  // how the link is shown to the user
    };
    const Case cases[] = {
        {"127.0.0.1:4001", std::nullopt, "127.0.0.1", 4001, "127.0.0.1:4001"},
        {"[::1]:4001", std::nullopt, "::1", 4001, "[::1]:4001"},
        {"::1", 4001, "::1", 4001, "[::1]:4001"},
        {"[::1]", 4001, "::1", 4001, "[::1]:4001"},
        {"reader.local:23", std::nullopt, "reader.local", 23, "reader.local:23"},
        {"http://h:5/x", std::nullopt, "h", 5, "h:5"},
        {"  192.168.1.10  ", 4001, "192.168.1.10", 4001, "192.168.1.10:4001"},
        {"fe80::1%eth0", 23, "fe80::1%eth0", 23, "[fe80::1%eth0]:23"},
        {"http://[2001:db8::5]:8080/status", std::nullopt, "2001:db8::5", 8080,
         "[2001:db8::5]:8080"},
        {"localhost", 4001, "localhost", 4001, "localhost:4001"},
        {"http://reader.local:4001/x", std::nullopt, "reader.local", 4001, "reader.local:4001"},
        // The port field wins over a port written in the address.
        {"http://reader.local:4001/x", 23, "reader.local", 23, "reader.local:23"},
        {"https://www.reader.com/status?q=1#top", 4001, "www.reader.com", 4001,
         "www.reader.com:4001"},
        {"http://user@reader.local:80", std::nullopt, "reader.local", 80, "reader.local:80"},
        {"tcp://reader_1.lan.:65535", std::nullopt, "reader_1.lan.", 65535, "reader_1.lan.:65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const TcpTargetParse parse = parseTcpTarget(QString::fromLatin1(c.address), c.portField);
        // Must be an ASSERT: the lines below dereference the target. A failure here also ends the
        // test, so later rows are not tried.
        ASSERT_TRUE(parse.target) << parse.error.toStdString();
        EXPECT_TRUE(parse.error.isEmpty());
        EXPECT_EQ(parse.target->host, QString::fromLatin1(c.host));
        EXPECT_EQ(parse.target->port, c.port);
        EXPECT_EQ(tcpLinkText(QString::fromLatin1(c.address), c.portField),
                  QString::fromLatin1(c.shown));
    }
}

// Each refused input must give no target and an error that names its own cause. A port field does
// not rescue a bad port in the text: "reader.local:99999" with 7 and "localhost:" with 23 are both
// refused, although a valid field would win over a valid written port.
TEST(TcpEndpoint, BadAddressesAreRefusedWithTheReason) {
    struct Case {
        const char* address;
        std::optional<int> portField;
        const char* reason;  // a part of the error
    };
    // The range is tested at both edges: 0 and 65536 fail here, while 65535 passes in the table
    // above. "123456789012" exceeds 32 bits and must still be reported as out of range, not
    // wrapped or called no number.
    const Case cases[] = {
        {"", 4001, "no host"},
        {"   ", 4001, "no host"},
        {"http://", 7, "no host"},
        {":4001", std::nullopt, "no host"},
        {"localhost", std::nullopt, "no port"},
        {"https://www.reader.com/status", std::nullopt, "no port"},
        // A bare IPv6 address has no port of its own: "::1:4001" is an address.
        {"::1:4001", std::nullopt, "no port"},
        {"localhost:0", std::nullopt, "not within 1 to 65535"},
        {"localhost:65536", std::nullopt, "not within 1 to 65535"},
        {"reader.local:99999", 7, "not within 1 to 65535"},
        {"reader.local:123456789012", std::nullopt, "not within 1 to 65535"},
        {"localhost", 0, "not within 1 to 65535"},
        {"localhost", 70000, "not within 1 to 65535"},
        {"localhost:http", std::nullopt, "not a number"},
        {"localhost:", 23, "port after ':' is missing"},
        {"[::1", 4001, "']'"},
        {"[::1]4001", std::nullopt, "only ':' and a port"},
        {"[reader.local]:23", std::nullopt, "not an IPv6 address"},
        {"::g", 23, "[address]:port"},
        {"1:2:3", 23, "not an IPv6 address"},
        {"10.0.0", 23, "not an IPv4 address"},
        {"192.168.1.300", 23, "not an IPv4 address"},
        {"reader local", 23, "not a host name"},
        {"-reader", 23, "not a host name"},
        {"a..b", 23, "not a host name"},
        {"h\xc3\xa9llo", 23, "not a host name"},
        {"1http://h:5", std::nullopt, "not a URL scheme"},
    };
    for (const Case& c : cases) {
        // Three rows share the address "localhost" and differ only in the port field, so the trace
        // alone does not tell them apart; the printed error helps.
        SCOPED_TRACE(c.address);
        // UTF-8 here, not Latin-1 as above: the bytes c3 a9 in one row must become the single
        // letter é.
        const TcpTargetParse parse = parseTcpTarget(QString::fromUtf8(c.address), c.portField);
        EXPECT_FALSE(parse.target);
        // Only a fragment is compared, so the wording around it may change freely.
        EXPECT_TRUE(parse.error.contains(QString::fromLatin1(c.reason)))
            << parse.error.toStdString();
    }
}

TEST(TcpEndpoint, ThePortWrittenInTheAddressIsKeptApartFromTheHost) {
    EXPECT_EQ(parseTcpEndpoint(QStringLiteral("[::1]:4001")).endpoint,
              (TcpEndpoint{QStringLiteral("::1"), 4001}));
    // Without brackets the last group is not split off as a port: the host stays "::1" and the
    // port stays unset.
    EXPECT_EQ(parseTcpEndpoint(QStringLiteral("::1")).endpoint,
              (TcpEndpoint{QStringLiteral("::1"), std::nullopt}));
    EXPECT_EQ(parseTcpEndpoint(QStringLiteral("reader.local")).endpoint,
              (TcpEndpoint{QStringLiteral("reader.local"), std::nullopt}));
    EXPECT_TRUE(isIpAddressLiteral(QStringLiteral("::1")));
    EXPECT_TRUE(isIpAddressLiteral(QStringLiteral("10.1.2.3")));
    EXPECT_FALSE(isIpAddressLiteral(QStringLiteral("reader.local")));
    // False does not imply a usable host name: parseTcpTarget refuses this same text as not an
    // IPv4 address.
    EXPECT_FALSE(isIpAddressLiteral(QStringLiteral("10.0.0")));
    // A link that does not read as one is still shown as it was entered.
    EXPECT_EQ(tcpLinkText(QStringLiteral("reader.local:99999"), 7),
              QStringLiteral("reader.local:99999:7"));
    // With neither text nor port, the separator alone remains, not an empty string.
    EXPECT_EQ(tcpLinkText(QString(), std::nullopt), QStringLiteral(":"));
}

}  // namespace
}  // namespace quillon
