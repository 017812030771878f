#include "device/comm/tcp_endpoint.h"

#include <QStringView>

namespace quillon {

namespace {

constexpr int kMaxPort = 65535;

// "12345" -> 12345; anything but 1 to 5 digits within 0..65535 -> none.
std::optional<int> portOf(QStringView text) {
    if (text.isEmpty() || text.size() > 5) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
    }
    const int value = text.toInt();
    if (value > kMaxPort) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

TcpEndpoint tcpEndpointOf(const QString& address) {
    QStringView rest(address);
    rest = rest.trimmed();
    const qsizetype scheme = rest.indexOf(u"://");
    if (scheme >= 0) {
        rest = rest.mid(scheme + 3);
    }
    // The authority ends where a path, query or fragment begins.
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == u'/' || rest[i] == u'?' || rest[i] == u'#') {
            rest = rest.left(i);
            break;
        }
    }
    if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 0) {
        rest = rest.mid(at + 1);
    }
    TcpEndpoint endpoint;
    const qsizetype colon = rest.lastIndexOf(u':');
    if (colon >= 0) {
        if (const std::optional<int> port = portOf(rest.mid(colon + 1))) {
            endpoint.port = port;
            rest = rest.left(colon);
        }
    }
    // Nothing usable left: keep the text as typed, so the failure to connect
    // names what the user wrote.
    endpoint.host = rest.isEmpty() ? address : rest.toString();
    return endpoint;
}

std::optional<std::pair<QString, int>> tcpTarget(const QString& address,
                                                 std::optional<int> portField) {
    const TcpEndpoint endpoint = tcpEndpointOf(address);
    const std::optional<int> port = portField ? portField : endpoint.port;
    if (!port) {
        return std::nullopt;
    }
    return std::make_pair(endpoint.host, *port);
}

}  // namespace quillon
