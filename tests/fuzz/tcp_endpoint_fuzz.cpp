// The TCP address reader over any text, as typed or as read back from the
// connection settings file: it never crashes, and what it accepts is a host
// and a port in range that read back the same from their shown form.
// Input: a port-field byte pair (0 means none), then the address (UTF-8).
#include "device/comm/tcp_endpoint.h"
#include "fuzz_check.h"

#include <cstdint>

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const int field = (int(data[0]) << 8 | data[1]) * (data[0] == 0xff ? 37 : 1);
    const std::optional<int> portField = field == 0 ? std::nullopt : std::optional<int>(field);
    const QString address =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    const TcpEndpointParse endpoint = parseTcpEndpoint(address);
    FUZZ_CHECK(endpoint.endpoint.has_value() == endpoint.error.isEmpty());
    const TcpTargetParse parse = parseTcpTarget(address, portField);
    FUZZ_CHECK(parse.target.has_value() == parse.error.isEmpty());
    (void)tcpLinkText(address, portField);
    if (!parse.target) {
        return 0;
    }
    FUZZ_CHECK(endpoint.endpoint.has_value());
    FUZZ_CHECK(!parse.target->host.isEmpty());
    FUZZ_CHECK(parse.target->port >= 1 && parse.target->port <= 65535);
    const QString shown = hostPortText(parse.target->host, parse.target->port);
    const TcpTargetParse again = parseTcpTarget(shown, std::nullopt);
    FUZZ_CHECK(again.target.has_value());
    FUZZ_CHECK(*again.target == *parse.target);
    FUZZ_CHECK(tcpLinkText(address, portField) == shown);
    return 0;
}
