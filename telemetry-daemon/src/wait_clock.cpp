/*
 * Reads time from the file system's clock, so it compares directly with file timestamps, and
 * blocks the calling thread to sleep.
 */
#include "velkor/telemetry_daemon/wait_clock.hpp"

#include <thread>

namespace velkor::telemetry {

std::filesystem::file_time_type FileSystemClock::now() { return std::filesystem::file_time_type::clock::now(); }

void FileSystemClock::sleep_for(std::chrono::nanoseconds period) { std::this_thread::sleep_for(period); }

}  // namespace velkor::telemetry
