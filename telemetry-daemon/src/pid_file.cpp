/*
 * Lets one process at a time hold a pid file, through an exclusive lock on the open descriptor and
 * the process id written inside. acquire_pid_file takes the lock first, then judges the recorded
 * id with parse_pid and process_alive, and only then overwrites it. The returned PidFile owns the
 * descriptor, so it must live as long as the claim should.
 */
#include "velkor/telemetry_daemon/pid_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

namespace velkor::telemetry {

bool process_alive(long pid) {
    // kill treats 0 and negative ids as process groups, which would answer a different question.
    if (pid <= 0 || pid > INT32_MAX) return false;
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    // The process exists but belongs to someone else.
    return errno == EPERM;
}

std::optional<long> parse_pid(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::size_t const digits = i;
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // One past INT32_MAX must pass here so that -2147483648 still parses; stopping there also
        // keeps value from overflowing on long digit runs.
        if (value > static_cast<long long>(INT32_MAX) + 1) return std::nullopt;
    }
    // Text after the digits is ignored: "123\n" gives 123, while "-" or an empty file gives
    // nothing.
    if (i == digits) return std::nullopt;
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<long>(value);
}

PidFile::PidFile(int descriptor) : descriptor(descriptor) {}

// The -1 keeps the moved-from object from closing the descriptor.
PidFile::PidFile(PidFile&& other) noexcept : descriptor(std::exchange(other.descriptor, -1)) {}

PidFile::~PidFile() {
    if (descriptor >= 0) ::close(descriptor);
}

std::optional<PidFile> acquire_pid_file(std::filesystem::path const& pid_path) {
    int const fd = ::open(pid_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, S_IRUSR | S_IWUSR);
    if (fd < 0) return std::nullopt;
    // From here on, each early return closes the descriptor through the destructor.
    PidFile file(fd);
    // Another daemon between its check and its upload holds the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return std::nullopt;

    std::string text;
    char buffer[64];
    ssize_t n = 0;
    while (text.size() < 256 && (n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    if (n < 0) return std::nullopt;

    long const own = static_cast<long>(::getpid());
    auto const recorded = parse_pid(text);
    // The own id means an earlier run in this same process, which has ended
    // since this process holds the lock.
    if (recorded && *recorded != own && process_alive(*recorded)) return std::nullopt;

    std::string const pid = std::to_string(own);
    // Without truncation, writing 99 over 12345 would leave 99345.
    if (::ftruncate(fd, 0) != 0) return std::nullopt;
    if (::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) return std::nullopt;
    return file;
}

}  // namespace velkor::telemetry
