/*
 * Reads typed TCP addresses by narrowing one view of the text: the scheme goes first, then
 * everything from the path on, then the user part, and what is left is split into host and port.
 * The host must then pass as an IPv6 address, a four-part IPv4 address or a host name. Failures
 * travel as an unset optional with an error text, not as exceptions. parseTcpTarget adds the
 * separate port field to that result, and tcpLinkText builds on it for display, falling back to
 * the raw input.
 */
#include "device/comm/tcp_endpoint.h"

#include <QHostAddress>
#include <QStringList>
#include <QStringView>

namespace quillon {

namespace {

constexpr int kMaxPort = 65535;
// DNS limits: a whole name without its final dot, and one label between dots.
constexpr int kMaxHostLength = 253;
constexpr int kMaxLabelLength = 63;

// ASCII only, unlike QChar::isDigit(), which also accepts the digits of other scripts.
bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool allDigits(QStringView text) {
    for (const QChar c : text) {
        if (!isAsciiDigit(c)) {
            return false;
        }
    }
    // Empty text does not count as digits, which is how isStrictIpv4 refuses the empty part in
    // "10..0.1".
    return !text.isEmpty();
}

QString quoted(QStringView text) {
    return QLatin1Char('\'') + text.toString() + QLatin1Char('\'');
}

// "4001" -> 4001, or why not.
std::optional<int> portOf(QStringView text, QString& error) {
    if (text.isEmpty()) {
        error = QStringLiteral("the port after ':' is missing");
        return std::nullopt;
    }
    // Checked before the conversion, so signs and spaces, as in "+80", are refused too.
    if (!allDigits(text)) {
        error = QStringLiteral("the port %1 is not a number").arg(quoted(text));
        return std::nullopt;
    }
    // Long runs of digits would overflow; any of them is out of range anyway.
    const int value = text.size() > 5 ? kMaxPort + 1 : text.toInt();
    if (value < 1 || value > kMaxPort) {
        error = QStringLiteral("the port %1 is not within 1 to 65535").arg(text.toString());
        return std::nullopt;
    }
    return value;
}

bool isIpv6(QStringView text) {
    // Hex digits, colons, dots (an IPv4 tail) and a plain scope such as "%eth0".
    const qsizetype percent = text.indexOf(u'%');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool scope = percent >= 0 && i > percent;
        const bool allowed =
            scope ? isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'-' || c == u'.'
                  : isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') ||
                        c == u':' || c == u'.' || (c == u'%' && i == percent);
        // Only the first '%' passes: it opens the scope, and the scope's own characters exclude a
        // second one.
        if (!allowed) {
            return false;
        }
    }
    // Refuses an empty scope such as "fe80::1%". Empty text ends here as well, since percent and
    // size() - 1 are then both -1.
    if (percent == text.size() - 1) {
        return false;
    }
    QHostAddress address;
    return address.setAddress(text.toString()) &&
           address.protocol() == QAbstractSocket::IPv6Protocol;
}

// Digits and dots only: must be four parts of 0 to 255, as nobody means a
// host name by "10.0.0" or "192.168.1.300".
bool isStrictIpv4(QStringView text) {
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != 4) {
        return false;
    }
    for (const QStringView part : parts) {
        // The length test comes before toInt(), so the conversion sees at most three digits.
        if (!allDigits(part) || part.size() > 3 || part.toInt() > 255) {
            return false;
        }
    }
    return true;
}

// Decides which rule a host is held to: "10.0.0" is judged as IPv4 and refused, though isHostName
// would accept it. Empty text counts as numeric, so the caller rules that out first.
bool looksNumeric(QStringView text) {
    for (const QChar c : text) {
        if (!isAsciiDigit(c) && c != u'.') {
            return false;
        }
    }
    return true;
}

// Letters, digits, '-' and '_' in dot-separated labels; a final dot is allowed.
bool isHostName(QStringView text) {
    if (text.endsWith(u'.')) {
        // Drops one dot from the local view only; the caller keeps the host as typed. With
        // "reader.." a dot remains, and the empty label after it is refused.
        text.chop(1);
    }
    if (text.isEmpty() || text.size() > kMaxHostLength) {
        return false;
    }
    for (const QStringView label : text.split(u'.')) {
        if (label.isEmpty() || label.size() > kMaxLabelLength || label.startsWith(u'-') ||
            label.endsWith(u'-')) {
            return false;
        }
        for (const QChar c : label) {
            if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'-' && c != u'_') {
                return false;
            }
        }
    }
    return true;
}

// Where a scheme such as "http://" ends, or 0 when the text has none.
qsizetype afterScheme(QStringView text, QString& error) {
    const qsizetype mark = text.indexOf(u"://");
    if (mark < 0) {
        return 0;
    }
    const QStringView scheme = text.left(mark);
    bool valid = !scheme.isEmpty() && isAsciiLetter(scheme.front());
    for (const QChar c : scheme) {
        valid =
            valid && (isAsciiLetter(c) || isAsciiDigit(c) || c == u'+' || c == u'-' || c == u'.');
    }
    if (!valid) {
        error = QStringLiteral("%1 is not a URL scheme").arg(quoted(scheme));
        // A third outcome besides 0 and an offset: -1 means failure, with error set.
        return -1;
    }
    return mark + 3;
}

TcpEndpointParse failed(QString error) {
    TcpEndpointParse parse;
    parse.error = std::move(error);
    return parse;
}

}  // namespace

TcpEndpointParse parseTcpEndpoint(const QString& text) {
    QStringView rest = QStringView(text).trimmed();
    if (rest.isEmpty()) {
        return failed(QStringLiteral("no host is given"));
    }
    QString error;
    const qsizetype start = afterScheme(rest, error);
    if (start < 0) {
        return failed(error);
    }
    rest = rest.mid(start);
    // The authority ends where a path, query or fragment begins.
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == u'/' || rest[i] == u'?' || rest[i] == u'#') {
            rest = rest.left(i);
            break;
        }
    }
    // The last '@' counts, so a user part that itself contains one is dropped whole. This must
    // follow the cut above, or an '@' in the path would be taken for the separator.
    if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 0) {
        rest = rest.mid(at + 1);
    }
    if (rest.isEmpty()) {
        return failed(QStringLiteral("no host is given"));
    }

    TcpEndpoint endpoint;
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0) {
            return failed(QStringLiteral("the ']' after the IPv6 address is missing"));
        }
        // For "[::1]:4001" close is 4, so inside is "::1" and after is ":4001".
        const QStringView inside = rest.mid(1, close - 1);
        if (!isIpv6(inside)) {
            return failed(QStringLiteral("%1 is not an IPv6 address").arg(quoted(inside)));
        }
        const QStringView after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':')) {
                return failed(QStringLiteral("only ':' and a port may follow ']'"));
            }
            // A ':' with nothing after it is an error, not an address without a port.
            endpoint.port = portOf(after.mid(1), error);
            if (!endpoint.port) {
                return failed(error);
            }
        }
        endpoint.host = inside.toString();
        return {endpoint, QString()};
    }

    const qsizetype colons = rest.count(u':');
    if (colons > 1) {
        // A bare IPv6 address: a port written after it could not be told
        // from its last group, so it comes from the port field.
        if (!isIpv6(rest)) {
            return failed(QStringLiteral("%1 is not an IPv6 address; write an IPv6 address "
                                         "with a port as [address]:port")
                              .arg(quoted(rest)));
        }
        endpoint.host = rest.toString();
        return {endpoint, QString()};
    }
    QStringView host = rest;
    if (colons == 1) {
        const qsizetype colon = rest.indexOf(u':');
        host = rest.left(colon);
        endpoint.port = portOf(rest.mid(colon + 1), error);
        if (!endpoint.port) {
            return failed(error);
        }
    }
    if (host.isEmpty()) {
        return failed(QStringLiteral("no host is given before ':'"));
    }
    // The order matters: numeric text that is not a full IPv4 address must fail here and not fall
    // through to the host name rule.
    if (looksNumeric(host)) {
        if (!isStrictIpv4(host)) {
            return failed(QStringLiteral("%1 is not an IPv4 address").arg(quoted(host)));
        }
    } else if (!isHostName(host)) {
        return failed(QStringLiteral("%1 is not a host name or IP address").arg(quoted(host)));
    }
    endpoint.host = host.toString();
    return {endpoint, QString()};
}

TcpTargetParse parseTcpTarget(const QString& address, std::optional<int> portField) {
    TcpTargetParse parse;
    // The address is judged whole first, so a bad port written in it is an error even when the
    // port field would replace it.
    const TcpEndpointParse endpoint = parseTcpEndpoint(address);
    if (!endpoint.endpoint) {
        parse.error = endpoint.error;
        return parse;
    }
    if (portField && (*portField < 1 || *portField > kMaxPort)) {
        parse.error = QStringLiteral("the port %1 is not within 1 to 65535").arg(*portField);
        return parse;
    }
    // The field wins: "reader.local:4001" with 5000 in the field gives 5000, and with an empty
    // field 4001.
    const std::optional<int> port = portField ? portField : endpoint.endpoint->port;
    if (!port) {
        parse.error = QStringLiteral("no port is given");
        return parse;
    }
    parse.target = TcpTarget{endpoint.endpoint->host, *port};
    return parse;
}

// Expects the bare host as TcpEndpoint holds it; "[::1]" with its brackets is not recognised.
bool isIpAddressLiteral(const QString& host) {
    return isIpv6(host) || isStrictIpv4(host);
}

QString hostPortText(const QString& host, int port) {
    // One pass: a '%' in an IPv6 scope must not be read as a place-holder.
    const QString number = QString::number(port);
    // Of the hosts the parser accepts, only IPv6 addresses contain a colon.
    if (host.contains(u':')) {
        return QStringLiteral("[%1]:%2").arg(host, number);
    }
    return QStringLiteral("%1:%2").arg(host, number);
}

QString tcpLinkText(const QString& address, std::optional<int> portField) {
    const TcpTargetParse parse = parseTcpTarget(address, portField);
    if (parse.target) {
        return hostPortText(parse.target->host, parse.target->port);
    }
    // The ':' stays even without a port, so "bad host" with an empty field shows as "bad host:".
    return address + QLatin1Char(':') + (portField ? QString::number(*portField) : QString());
}

}  // namespace quillon
