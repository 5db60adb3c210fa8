#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace velkor::telemetry {

// Starts the upload program "velkor-telemetry-daemon", found on the
// executable search path, with the telemetry folder as its only argument, an
// empty environment and standard input and outputs on /dev/null (it inherits
// no other open file). A background thread reaps it when it ends. The process
// id, or nothing when the program is missing or cannot be started.
std::optional<pid_t> start_upload_program(std::filesystem::path const& folder);

}  // namespace velkor::telemetry
