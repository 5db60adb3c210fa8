#include "telemetry_service.hpp"

#include <cstdlib>
#include <string>

namespace velkor::python {

// Only the loopback interface, at the port the test's server listens on
// (digits only; port 9, where nothing listens, otherwise).
std::string telemetry_service_address() {
    char const* const port = std::getenv("VELKOR_TEST_TELEMETRY_PORT");
    std::string digits = port != nullptr ? port : "";
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
        digits = "9";
    }
    return "https://127.0.0.1:" + digits;
}

}  // namespace velkor::python
