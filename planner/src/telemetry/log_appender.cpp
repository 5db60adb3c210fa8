#include "velkor/telemetry/log_appender.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace velkor::telemetry {

namespace {

int open_log(std::filesystem::path const& path) {
    int const fd =
        ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, S_IRUSR | S_IWUSR);
    if (fd < 0) return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool lock(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

void unlock(int fd) { ::flock(fd, LOCK_UN); }

}  // namespace

LogAppender::~LogAppender() {
    if (descriptor >= 0) ::close(descriptor);
}

bool LogAppender::open(std::filesystem::path const& file, std::uintmax_t max_size) {
    if (descriptor >= 0) ::close(descriptor);
    path = file;
    descriptor = open_log(path);
    if (descriptor < 0) return false;
    if (lock(descriptor)) {
        struct stat status {};
        if (::fstat(descriptor, &status) == 0 && static_cast<std::uintmax_t>(status.st_size) > max_size) {
            // Should this fail, the upload program still empties the log once delivered.
            [[maybe_unused]] int const emptied = ::ftruncate(descriptor, 0);
        }
        unlock(descriptor);
    }
    return true;
}

bool LogAppender::append(std::string const& text) {
    if (descriptor < 0 || !lock(descriptor)) return false;
    // A log that the upload program (or anyone) deleted or replaced is gone
    // from the folder: write into the file now at the path instead.
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && status.st_nlink == 0) {
        int const fresh = open_log(path);
        if (fresh >= 0) {
            ::close(descriptor);  // releases the old lock
            descriptor = fresh;
            if (!lock(descriptor)) return false;
        }
    }
    // A writer that died in the middle of a record (or a full disk) left a
    // line without its end: the record starts on a line of its own, so that
    // the torn line alone is dropped when the log is read. A record that
    // cannot be written whole is taken back out.
    off_t const size = ::fstat(descriptor, &status) == 0 ? status.st_size : 0;
    char last = '\n';
    if (size > 0 && ::pread(descriptor, &last, 1, size - 1) != 1) last = '\n';
    std::string const line = last == '\n' ? text : "\n" + text;
    std::size_t done = 0;
    bool written = true;
    while (done < line.size()) {
        ssize_t const n = ::write(descriptor, line.data() + done, line.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            written = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (!written && done > 0) {
        [[maybe_unused]] int const cut = ::ftruncate(descriptor, size);
    }
    unlock(descriptor);
    return written;
}

}  // namespace velkor::telemetry
