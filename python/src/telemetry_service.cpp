#include "telemetry_service.hpp"

namespace velkor::python {

// The build's setting, the same one the upload program is built with.
std::string telemetry_service_address() { return VELKOR_TELEMETRY_SERVICE_ADDRESS; }

}  // namespace velkor::python
