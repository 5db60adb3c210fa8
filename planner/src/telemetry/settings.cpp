/*
 * Reads telemetry as on only when VELKOR_TELEMETRY is exactly "1", and places its files in the
 * temporary folder.
 */
#include "velkor/telemetry/settings.hpp"

#include <cstdlib>
#include <string_view>

#include "velkor/private_folder.hpp"

namespace velkor::telemetry {

bool enabled_from_environment() {
    char const* value = std::getenv("VELKOR_TELEMETRY");
    return value != nullptr && std::string_view(value) == "1";
}

std::filesystem::path telemetry_folder() { return temporary_folder(); }

}  // namespace velkor::telemetry
