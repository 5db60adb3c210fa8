#pragma once

#include <string>

namespace velkor::cloud {

// The HTTPS base address (scheme, host and optional port) of the account
// service that stores the projects of the visualisation application, as
// chosen when the library was built.
std::string default_service_address();

// The longest a download may take unless the caller says otherwise [s].
inline constexpr double default_time_limit = 600.0;

// Where projects are downloaded from. The default reaches the maker's account
// service; a caller (or a test) may point it at another HTTPS server.
struct Service {
    std::string base_address = default_service_address();
    // The longest a download may take, from connecting to the last byte
    // [s]: a server that answers ever more slowly (or never) ends in the
    // connection error rather than holding the caller.
    double time_limit = default_time_limit;
};

}  // namespace velkor::cloud
