#include "velkor/telemetry/settings.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace velkor::telemetry {

bool enabled_from_environment() {
    char const* value = std::getenv("VELKOR_TELEMETRY");
    return value != nullptr && std::string_view(value) == "1";
}

std::filesystem::path telemetry_folder() {
    std::error_code error;
    auto const temporary = std::filesystem::temp_directory_path(error);
    if (error || temporary.empty()) return {};
    return temporary / "velkor";
}

}  // namespace velkor::telemetry
