#include "view_logic/tcp_form_rules.h"

#include "device/comm/tcp_endpoint.h"

#include <QRegularExpression>

namespace quillon::tcp_form {

const QString addressPattern = QStringLiteral(
    "^(http://www.|https://www.|http://|https://)?[a-z0-9]+([-.]{1}[a-z0-9]+)*.[a-z]{2,5}(:[0-9]{1,"
    "5})?(/.*)?|^((http://www.|https://www.|http://|https://)?([0-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-"
    "9]|25[0-5]).){3}([0-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5])$");

const QString portPattern = QStringLiteral(
    "^((6553[0-5])|(655[0-2][0-9])|(65[0-4][0-9]{2})|(6[0-4][0-9]{3})|([1-5][0-9]{4})|([0-5]{0,5})|"
    "([0-9]{1,4}))$");

namespace {

const QRegularExpression& addressExpression() {
    static const QRegularExpression re(addressPattern);
    return re;
}

const QRegularExpression& portExpression() {
    static const QRegularExpression re(portPattern);
    return re;
}

}  // namespace

bool isPortTextAllowed(const QString& text) {
    return portExpression().match(text).hasMatch();
}

std::optional<QString> addressError(const QString& text) {
    if (text.isEmpty()) {
        return QStringLiteral("Please enter an IP address or URL");
    }
    // The connector reads the address with the same parser, so nothing the
    // form lets through fails there. IP addresses, IPv6 included, need not
    // pass the stored-address pattern, which knows only IPv4 and names.
    const TcpEndpointParse parse = parseTcpEndpoint(text);
    if (!parse.endpoint || (!isIpAddressLiteral(parse.endpoint->host) &&
                            !addressExpression().match(text).hasMatch())) {
        return QStringLiteral("Please enter a valid IP address or URL");
    }
    return std::nullopt;
}

std::optional<QString> portError(const QString& text) {
    if (text.isEmpty()) {
        return QStringLiteral("Please enter a port");
    }
    // The field's pattern lets "0" and "00000" through; no link can use them.
    if (text.toInt() == 0) {
        return QStringLiteral("Please enter a port from 1 to 65535");
    }
    return std::nullopt;
}

std::optional<QString> portError(const QString& text, const QString& address) {
    if (text.isEmpty()) {
        // An address such as "[::1]:4001" or "reader.local:23" names its port.
        const TcpEndpointParse parse = parseTcpEndpoint(address);
        if (parse.endpoint && parse.endpoint->port) {
            return std::nullopt;
        }
    }
    return portError(text);
}

}  // namespace quillon::tcp_form
