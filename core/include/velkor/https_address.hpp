#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velkor {

// Where a service listens: an HTTPS host and port.
struct HttpsAddress {
    std::string host;
    int port = 443;
};

// Reads a base address of the form "https://host" or "https://host:port"
// (a single trailing "/" is allowed; the host is a name, an IPv4 address or a
// bracketed IPv6 address). Anything else, a path, user information, another
// scheme or plain HTTP, gives no address: an upload or download never falls
// back to an unencrypted or unintended destination.
std::optional<HttpsAddress> parse_https_address(std::string_view address);

}  // namespace velkor
