#pragma once

#include <QString>

#include <optional>

namespace quillon {

// Where a typed TCP address leads. Users may type a URL such as
// "http://reader.local:4001/x"; the scheme, path, query and fragment mean
// nothing to a raw TCP link, so only the host, and the port written in the
// address, are taken from it. Plain host names and IP addresses pass through.
struct TcpEndpoint {
    QString host;
    std::optional<int> port;  // the port written in the address, if any

    bool operator==(const TcpEndpoint&) const = default;
};

TcpEndpoint tcpEndpointOf(const QString& address);

// The host and port to connect to: the address's host; the port field when it
// is set, else the port written in the address; none when neither has one.
std::optional<std::pair<QString, int>> tcpTarget(const QString& address,
                                                 std::optional<int> portField);

}  // namespace quillon
