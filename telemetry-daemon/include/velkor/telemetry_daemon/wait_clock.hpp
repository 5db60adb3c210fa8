#pragma once

#include <chrono>
#include <filesystem>

namespace velkor::telemetry {

// The clock the idle wait reads and sleeps on. It runs on the file-system
// clock so that its times compare directly with file modification times.
class WaitClock {
public:
    virtual ~WaitClock() = default;
    virtual std::filesystem::file_time_type now() = 0;
    virtual void sleep_for(std::chrono::nanoseconds period) = 0;
};

// The real file-system clock and a real sleep.
class FileSystemClock final : public WaitClock {
public:
    std::filesystem::file_time_type now() override;
    void sleep_for(std::chrono::nanoseconds period) override;
};

}  // namespace velkor::telemetry
