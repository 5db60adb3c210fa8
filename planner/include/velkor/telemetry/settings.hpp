#pragma once

#include <filesystem>

namespace velkor::telemetry {

// Telemetry is off unless the environment variable VELKOR_TELEMETRY is "1".
bool enabled_from_environment();

// The folder "velkor" in the system's temporary directory (temporary_folder),
// where the telemetry log lives; empty when the system has no usable temporary directory.
std::filesystem::path telemetry_folder();

}  // namespace velkor::telemetry
