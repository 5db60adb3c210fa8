#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include <velkor/telemetry_daemon/wait_clock.hpp>

namespace velkor::telemetry::testing {

// A clock that starts at the real file-system time and only moves when the
// wait sleeps, so that waiting rules are checked without waiting.
class FakeClock final : public WaitClock {
public:
    std::filesystem::file_time_type now() override { return time; }
    void sleep_for(std::chrono::nanoseconds period) override {
        time += std::chrono::duration_cast<std::filesystem::file_time_type::duration>(period);
        ++sleeps;
        if (after_sleep) after_sleep();
    }

    std::filesystem::file_time_type start = std::filesystem::file_time_type::clock::now();
    std::filesystem::file_time_type time = start;
    int sleeps = 0;
    // Runs after each sleep, at the new time (a planner writing, for instance).
    std::function<void()> after_sleep;
};

}  // namespace velkor::telemetry::testing
