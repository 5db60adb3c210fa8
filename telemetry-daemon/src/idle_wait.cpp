#include "velkor/telemetry_daemon/idle_wait.hpp"

#include <algorithm>
#include <system_error>

namespace velkor::telemetry {

bool IdleRules::valid() const { return poll_interval.count() > 0 && idle_time.count() >= 0; }

void wait_for_idle_log(std::filesystem::path const& log_path, IdleRules const& rules, WaitClock& clock) {
    auto last = clock.now();
    while (true) {
        // A log that vanishes or cannot be examined between two calls counts
        // as no log for this look.
        std::error_code error;
        auto const modified = std::filesystem::last_write_time(log_path, error);
        if (!error) {
            last = std::max(last, modified);
            auto const size = std::filesystem::file_size(log_path, error);
            if (!error && size > rules.size_limit) return;
        }
        clock.sleep_for(rules.poll_interval);
        if (clock.now() - last >= rules.idle_time) return;
    }
}

}  // namespace velkor::telemetry
