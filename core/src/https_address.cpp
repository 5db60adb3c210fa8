/*
 * Splits an https address into host and port, accepting only the scheme, a host name or bracketed
 * IPv6 address, an optional port and one optional closing slash. Anything else, such as a path,
 * user name or query, is left over after the host and gives nullopt.
 */
#include "velkor/https_address.hpp"

#include <cctype>

namespace velkor {

namespace {

bool is_host_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
}

bool is_ipv6_char(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

// Only the address is lowered, so the scheme passed in must be lower case already.
bool starts_with_scheme(std::string_view address, std::string_view scheme) {
    if (address.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(address[i])) != scheme[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<HttpsAddress> parse_https_address(std::string_view address) {
    constexpr std::string_view scheme = "https://";
    if (!starts_with_scheme(address, scheme)) return std::nullopt;
    std::string_view rest = address.substr(scheme.size());
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);

    HttpsAddress result;
    std::size_t end = 0;
    if (!rest.empty() && rest.front() == '[') {
        end = rest.find(']');
        // An end of 1 is an empty pair of brackets. The host is stored without its brackets.
        if (end == std::string_view::npos || end == 1) return std::nullopt;
        for (char c : rest.substr(1, end - 1)) {
            if (!is_ipv6_char(c)) return std::nullopt;
        }
        result.host = std::string(rest.substr(1, end - 1));
        ++end;
    } else {
        while (end < rest.size() && is_host_char(rest[end])) ++end;
        if (end == 0) return std::nullopt;
        result.host = std::string(rest.substr(0, end));
        if (result.host.front() == '.' || result.host.front() == '-') return std::nullopt;
    }

    std::string_view const tail = rest.substr(end);
    if (tail.empty()) return result;
    // Allows a colon and one to five characters: as digits they make at most 99999, which an int
    // holds before the range test below.
    if (tail.front() != ':' || tail.size() < 2 || tail.size() > 6) return std::nullopt;
    int port = 0;
    for (char c : tail.substr(1)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    result.port = port;
    return result;
}

}  // namespace velkor
