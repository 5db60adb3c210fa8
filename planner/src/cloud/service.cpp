/*
 * Returns the address that VELKOR_CLOUD_SERVICE_ADDRESS held at compile time.
 */
#include "velkor/cloud/service.hpp"

namespace velkor::cloud {

std::string default_service_address() { return VELKOR_CLOUD_SERVICE_ADDRESS; }

}  // namespace velkor::cloud
