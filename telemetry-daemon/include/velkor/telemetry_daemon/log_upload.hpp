#pragma once

#include <string>

namespace velkor::telemetry {

inline constexpr char const* upload_path = "/v1/log/plan";
inline constexpr char const* upload_content_type = "application/json";

// Sends `body` in one HTTPS PUT to the upload path of the service at
// `service_address` (see parse_https_address), verifying the server's
// certificate against the system's trusted authorities. True exactly when the
// service answered 200; an invalid address, a failed connection, handshake or
// certificate check, a time-out and any other status are failures.
bool upload_log(std::string const& service_address, std::string const& body);

}  // namespace velkor::telemetry
