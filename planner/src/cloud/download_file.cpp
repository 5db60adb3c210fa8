/*
 * Writes a download to a temporary file and renames it into place. The first write opens the file,
 * commit closes and renames it, and the destructor discards whatever was not committed.
 * `descriptor` and `partial` record what is still left to clean up.
 */
#include "download_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "velkor/error.hpp"

namespace velkor::cloud {

DownloadFile::DownloadFile(std::filesystem::path target) : target(std::move(target)) {}

DownloadFile::~DownloadFile() { discard(); }

bool DownloadFile::write(char const* data, std::size_t count) {
    if (descriptor < 0) {
        // Beside the target, so that the final rename stays on one file system.
        std::string const name = target.string() + ".XXXXXX";
        // mkostemp replaces the X's in place, so it needs a writable, null-terminated copy of the
        // name.
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        descriptor = ::mkostemp(buffer.data(), O_CLOEXEC);
        if (descriptor < 0) return false;
        partial = buffer.data();
    }
    for (std::size_t done = 0; done < count;) {
        auto const step = ::write(descriptor, data + done, count - done);
        if (step < 0 && errno == EINTR) continue;
        // A write may take fewer bytes than asked, hence the loop; a step of zero counts as
        // failure, or the loop might never end.
        if (step <= 0) return false;
        done += static_cast<std::size_t>(step);
    }
    written += count;
    return true;
}

void DownloadFile::commit() {
    int const closed = descriptor < 0 ? -1 : ::close(descriptor);
    // Cleared even when close fails, so that the destructor does not close the same number again.
    descriptor = -1;
    if (closed != 0 || std::rename(partial.c_str(), target.c_str()) != 0) {
        throw VelkorError("cloud", "Could not save the download at '" + target.string() + "'.");
    }
    // Skipped when the rename throws: `partial` then still names the file, and the destructor
    // removes it.
    partial.clear();
}

void DownloadFile::discard() {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
    if (!partial.empty()) ::unlink(partial.c_str());
    partial.clear();
}

}  // namespace velkor::cloud
