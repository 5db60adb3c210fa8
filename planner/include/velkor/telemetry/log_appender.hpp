#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace velkor::telemetry {

// The telemetry log, open for appending. Each append holds an exclusive lock
// (flock) on the file, the lock under which the upload program removes the
// records it has delivered, so that neither cuts the other's work. A log that
// has been deleted or replaced since it was opened is opened anew.
class LogAppender {
public:
    LogAppender() = default;
    LogAppender(LogAppender const&) = delete;
    LogAppender& operator=(LogAppender const&) = delete;
    ~LogAppender();

    // Opens (and creates, owner-only) the regular file at `path`, never
    // through a symbolic link, and empties it when it holds more than
    // `max_size` bytes. False when it cannot be opened; appends are then lost.
    bool open(std::filesystem::path const& path, std::uintmax_t max_size);
    bool is_open() const { return descriptor >= 0; }

    // Writes `text` at the end of the file in one piece. False on failure.
    bool append(std::string const& text);

private:
    int descriptor = -1;
    std::filesystem::path path;
};

}  // namespace velkor::telemetry
