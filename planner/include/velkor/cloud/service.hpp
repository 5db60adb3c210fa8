#pragma once

#include <string>

namespace velkor::cloud {

// The HTTPS base address (scheme, host and optional port) of the account
// service that stores the projects of the visualisation application, as
// chosen when the library was built.
std::string default_service_address();

// Where projects are downloaded from. The default reaches the maker's account
// service; a caller (or a test) may point it at another HTTPS server.
struct Service {
    std::string base_address = default_service_address();
};

}  // namespace velkor::cloud
