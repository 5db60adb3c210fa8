#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "velkor/telemetry_daemon/wait_clock.hpp"

namespace velkor::telemetry {

// When the telemetry log counts as settled. The defaults are the program's.
struct IdleRules {
    // The log is settled once its last modification and the start of the wait
    // both lie at least this long in the past.
    std::chrono::nanoseconds idle_time = std::chrono::seconds(60);
    // Pause between two looks at the log.
    std::chrono::nanoseconds poll_interval = std::chrono::seconds(12);
    // A log strictly larger than this many bytes is taken without waiting further.
    std::uintmax_t size_limit = 512 * 1024;

    // A positive poll interval and a non-negative idle time.
    bool valid() const;
};

// Returns once the log at `log_path` has settled or has grown beyond the size
// limit. A missing log, or one that cannot be examined, changes nothing: the
// wait then ends `idle_time` after its start. The rules must be valid.
void wait_for_idle_log(std::filesystem::path const& log_path, IdleRules const& rules, WaitClock& clock);

}  // namespace velkor::telemetry
