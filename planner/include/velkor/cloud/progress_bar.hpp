#pragma once

#include <cstdint>
#include <string>

namespace velkor::cloud {

// The line that shows how far the download of project `name` has come:
// "Download '<name>' [" + 32 cells + "] " + percent + "%" for a known total
// (cells before the received share are "=", the next one ">"), or the
// received size in KiB when the service announced no size. Counts are 64-bit
// and a count beyond the total shows as complete.
std::string progress_line(std::string const& name, std::uint64_t received, std::uint64_t total);

// Draws progress_line in place on standard output, only when standard output
// is a terminal (in a log file or a pipe the rewritten line is only noise),
// and only when the line changes.
class ProgressBar {
public:
    explicit ProgressBar(std::string name);
    ProgressBar(ProgressBar const&) = delete;
    ProgressBar& operator=(ProgressBar const&) = delete;

    // `total` 0 means unknown.
    void show(std::uint64_t received, std::uint64_t total);
    // Ends the line once something was drawn.
    void finish();

private:
    std::string name;
    bool terminal;
    std::string last;
};

}  // namespace velkor::cloud
