#pragma once

#include <QString>

#include <optional>

namespace quillon {

// Where a typed TCP address leads: the one reader of addresses for the command
// line, the connection dialog and the connector. Accepted forms:
//   host, host:port, IPv4, IPv4:port, [IPv6], [IPv6]:port, a bare IPv6
//   address (its port then comes from the port field), and a URL such as
//   "http://reader.local:4001/x" (scheme, user, path, query and fragment mean
//   nothing to a raw TCP link and are dropped).
struct TcpEndpoint {
    QString host;             // without brackets: "::1", "reader.local"
    std::optional<int> port;  // the port written in the address, if any

    bool operator==(const TcpEndpoint&) const = default;
};

// Either an endpoint or why the text is not one.
struct TcpEndpointParse {
    std::optional<TcpEndpoint> endpoint;
    QString error;  // empty when endpoint is set
};

TcpEndpointParse parseTcpEndpoint(const QString& text);

// The host and port a socket connects to.
struct TcpTarget {
    QString host;
    int port = 0;

    bool operator==(const TcpTarget&) const = default;
};

struct TcpTargetParse {
    std::optional<TcpTarget> target;
    QString error;  // empty when target is set
};

// The address's host; the port field when it is set, else the port written in
// the address; an error when neither has one or either is out of range.
TcpTargetParse parseTcpTarget(const QString& address, std::optional<int> portField);

// True for an IPv4 or IPv6 address (not a host name).
bool isIpAddressLiteral(const QString& host);

// "host:port", with an IPv6 address in brackets: "[::1]:4001".
QString hostPortText(const QString& host, int port);

// The link as shown to the user: the target when the address reads as one,
// else the address and port as stored, so a bad entry is still recognisable.
QString tcpLinkText(const QString& address, std::optional<int> portField);

}  // namespace quillon
