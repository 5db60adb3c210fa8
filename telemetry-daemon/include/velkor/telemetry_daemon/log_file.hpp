#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace velkor::telemetry {

// The telemetry log as it was read. The file stays open for as long as this
// object lives, so that it can be told apart from a file created at the same
// path since (the system cannot hand its identity to another file meanwhile).
class LogSnapshot {
public:
    // Reads the whole log. Empty when it cannot be opened or read, is a
    // symbolic link, is no regular file or has more than one link.
    static std::optional<LogSnapshot> take(std::filesystem::path const& path);

    LogSnapshot(LogSnapshot&& other) noexcept;
    LogSnapshot& operator=(LogSnapshot&&) = delete;
    LogSnapshot(LogSnapshot const&) = delete;
    LogSnapshot& operator=(LogSnapshot const&) = delete;
    ~LogSnapshot();

    std::string const& text() const { return contents; }

    // Removes the first `bytes` bytes of the log once they have been
    // delivered, and keeps whatever follows them, also records appended since
    // the snapshot. Nothing is changed when the file at the path is no longer
    // the one that was read, is shorter than `bytes`, or no longer begins with
    // the bytes that were read (emptied and written anew). Writers that hold an
    // exclusive lock (flock) on the log while they append are never cut by the
    // removal. True when the bytes are gone.
    bool remove_prefix(std::size_t bytes) const;

private:
    LogSnapshot(std::filesystem::path path, int descriptor);

    std::filesystem::path path;
    int descriptor;
    dev_t device = 0;
    ino_t inode = 0;
    std::string contents;
};

// Deletes what is at the log path (not what a link there points to); a file
// that does not exist or cannot be deleted is ignored.
void discard_log(std::filesystem::path const& path);

}  // namespace velkor::telemetry
