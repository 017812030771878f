#include "device/comm/tcp_endpoint.h"
#include "view_logic/tcp_form_rules.h"

#include <gtest/gtest.h>

#include <optional>

namespace quillon {
namespace {

TEST(TcpEndpoint, AUrlLeadsToItsHostAndTheLinkToItsPortOnlyWhenTheFieldIsEmpty) {
    struct Case {
        const char* address;
        std::optional<int> portField;
        const char* host;
        std::optional<int> port;  // none: nothing to connect to
    };
    const Case cases[] = {
        {"http://reader.local:4001/x", std::nullopt, "reader.local", 4001},
        {"http://reader.local:4001/x", 23, "reader.local", 23},
        {"https://www.reader.com/status?q=1#top", 4001, "www.reader.com", 4001},
        {"https://www.reader.com/status", std::nullopt, "www.reader.com", std::nullopt},
        {"reader.local:4001", std::nullopt, "reader.local", 4001},
        {"192.168.1.10", 4001, "192.168.1.10", 4001},
        {"localhost", 4001, "localhost", 4001},
        {"localhost", std::nullopt, "localhost", std::nullopt},
        {"http://user@reader.local:80", std::nullopt, "reader.local", 80},
        // A port that no TCP link can use is part of the host name, not a port.
        {"reader.local:99999", 7, "reader.local:99999", 7},
        {"http://", 7, "http://", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const auto target = tcpTarget(QString::fromLatin1(c.address), c.portField);
        if (!c.port) {
            EXPECT_FALSE(target);
            EXPECT_EQ(tcpEndpointOf(QString::fromLatin1(c.address)).host,
                      QString::fromLatin1(c.host));
            continue;
        }
        ASSERT_TRUE(target);
        EXPECT_EQ(target->first, QString::fromLatin1(c.host));
        EXPECT_EQ(target->second, *c.port);
    }
}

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
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tcp_form::addressError(QString::fromLatin1(c.text)), c.message) << c.text;
    }
    EXPECT_EQ(tcp_form::portError(QString()), QStringLiteral("Please enter a port"));
    EXPECT_EQ(tcp_form::portError(QStringLiteral("4001")), std::nullopt);
}

}  // namespace
}  // namespace quillon
