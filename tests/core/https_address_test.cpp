/*
 * Runs a table of texts through the address parser, which yields a host and port or nothing. The
 * accepted rows show what is normalised, the refused ones that the parser turns a bad text down as
 * a whole instead of repairing it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <velkor/https_address.hpp>

using velkor::parse_https_address;

TEST(HttpsAddress, AcceptsHttpsBaseAddressesOnly) {
    struct Case {
        std::string text;
        // No value means the text must be refused; the row's port is then not looked at.
        std::optional<std::string> host;
        int port;
    };
    // The scheme is matched without case while the host keeps its capitals. A missing port becomes
    // 443, a single closing slash is dropped, and an IPv6 host loses its brackets. Ports run from
    // 1 to 65535.
    std::vector<Case> const cases = {
        {"https://api.example.org", "api.example.org", 443},
        {"https://api.example.org/", "api.example.org", 443},
        {"HTTPS://Api.Example.org", "Api.Example.org", 443},
        {"https://127.0.0.1:8443", "127.0.0.1", 8443},
        {"https://[::1]:9000", "::1", 9000},
        {"https://host:65535", "host", 65535},
        // refused: other schemes, paths, credentials, bad ports, empty parts
        {"http://api.example.org", std::nullopt, 0},
        {"api.example.org", std::nullopt, 0},
        {"https://", std::nullopt, 0},
        {"https:///path", std::nullopt, 0},
        {"https://api.example.org/v1", std::nullopt, 0},
        {"https://user@api.example.org", std::nullopt, 0},
        {"https://api.example.org:0", std::nullopt, 0},
        {"https://api.example.org:65536", std::nullopt, 0},
        {"https://api.example.org:", std::nullopt, 0},
        {"https://api.example.org:44x", std::nullopt, 0},
        {"https://api example.org", std::nullopt, 0},
        {"https://[]:443", std::nullopt, 0},
        {"https://[::1", std::nullopt, 0},
        {"https://-host", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    for (auto const& c : cases) {
        auto const address = parse_https_address(c.text);
        // Stops the test on a mismatch, because the lines below dereference both optionals.
        ASSERT_EQ(address.has_value(), c.host.has_value()) << c.text;
        if (!address) continue;
        EXPECT_EQ(address->host, *c.host) << c.text;
        EXPECT_EQ(address->port, c.port) << c.text;
    }
}
