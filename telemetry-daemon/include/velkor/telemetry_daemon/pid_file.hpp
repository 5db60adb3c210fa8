#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace velkor::telemetry {

// Whether a process with this id exists, whatever program it runs. Only a
// positive id is ever queried (with the null signal); any other is no process.
bool process_alive(long pid);

// The process id written in a pid file: leading white space, an optional sign
// and decimal digits that fit in 32 bits; what follows the digits is ignored.
std::optional<long> parse_pid(std::string_view text);

// Ownership of the pid file: an exclusive lock on it, held for as long as this
// object lives, so that no two daemons run the upload at the same time.
class PidFile {
public:
    explicit PidFile(int descriptor);
    PidFile(PidFile&& other) noexcept;
    PidFile& operator=(PidFile&&) = delete;
    PidFile(PidFile const&) = delete;
    PidFile& operator=(PidFile const&) = delete;
    ~PidFile();

private:
    int descriptor;
};

// Takes the pid file at `pid_path` and writes the own process id into it.
// Empty when this daemon must stop: another daemon holds the file, the file
// names another live process, or the file cannot be opened (a symbolic link is
// not followed), locked or written.
std::optional<PidFile> acquire_pid_file(std::filesystem::path const& pid_path);

}  // namespace velkor::telemetry
