#pragma once

#include <string>

namespace velkor::python {

// HTTPS base address of the service that receives telemetry uploads.
std::string telemetry_service_address();

}  // namespace velkor::python
