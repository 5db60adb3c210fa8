#include "velkor/telemetry_daemon/log_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace velkor::telemetry {

namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    Descriptor(Descriptor const&) = delete;
    Descriptor& operator=(Descriptor const&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    int get() const { return fd; }
    int release() { return std::exchange(fd, -1); }

private:
    int fd;
};

// Reads from `offset` to the end of the file; false on a read error.
bool read_from(int fd, off_t offset, std::string& text) {
    char buffer[65536];
    while (true) {
        ssize_t const n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        text.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
}

bool write_at(int fd, std::string const& text, off_t offset) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t const n = ::pwrite(fd, text.data() + done, text.size() - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Opens a regular file without following a symbolic link (nor blocking on a
// pipe). A file with more than one name may be a hard link to a file outside
// the folder, which must neither be sent nor cut, so it is refused too.
int open_regular(std::filesystem::path const& path, int flags, struct stat& status) {
    int const fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

LogSnapshot::LogSnapshot(std::filesystem::path path, int descriptor) : path(std::move(path)), descriptor(descriptor) {}

LogSnapshot::LogSnapshot(LogSnapshot&& other) noexcept
    : path(std::move(other.path)),
      descriptor(std::exchange(other.descriptor, -1)),
      device(other.device),
      inode(other.inode),
      contents(std::move(other.contents)) {}

LogSnapshot::~LogSnapshot() {
    if (descriptor >= 0) ::close(descriptor);
}

std::optional<LogSnapshot> LogSnapshot::take(std::filesystem::path const& path) {
    struct stat status {};
    Descriptor fd(open_regular(path, O_RDONLY, status));
    if (fd.get() < 0) return std::nullopt;
    std::string text;
    if (!read_from(fd.get(), 0, text)) return std::nullopt;
    LogSnapshot snapshot(path, fd.release());
    snapshot.device = status.st_dev;
    snapshot.inode = status.st_ino;
    snapshot.contents = std::move(text);
    return snapshot;
}

bool LogSnapshot::remove_prefix(std::size_t bytes) const {
    struct stat status {};
    Descriptor const fd(open_regular(path, O_RDWR, status));
    if (fd.get() < 0) return false;
    if (status.st_dev != device || status.st_ino != inode) return false;
    if (bytes == 0) return true;
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return false;
    }
    // Under the lock (closing the descriptor unlocks it).
    if (::fstat(fd.get(), &status) != 0) return false;
    if (static_cast<std::uintmax_t>(status.st_size) < bytes) return false;
    // The log may have been emptied and written anew since it was read (a
    // planner empties a log grown too large): then the front holds new
    // records, which must stay.
    std::string front;
    if (!read_from(fd.get(), 0, front)) return false;
    if (bytes > contents.size() || front.compare(0, bytes, contents, 0, bytes) != 0) return false;
    if (front.size() == bytes) return ::ftruncate(fd.get(), 0) == 0;
    // What follows the delivered bytes goes to a new file that then takes
    // the log's name: the log is whole at every instant, also when the
    // program is stopped halfway (moving the rest to the front in place left
    // delivered records and a torn line behind). A planner that waits for the
    // lock of the old file finds it without a name and opens the new one.
    std::string temporary = path.string() + ".XXXXXX";
    Descriptor const fresh(::mkostemp(temporary.data(), O_CLOEXEC));  // the owner's only, like the log
    if (fresh.get() < 0) return false;
    if (!write_at(fresh.get(), front.substr(bytes), 0) || ::fsync(fresh.get()) != 0 ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void discard_log(std::filesystem::path const& path) { ::unlink(path.c_str()); }

}  // namespace velkor::telemetry
