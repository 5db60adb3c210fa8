#include "velkor/telemetry/upload_program.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <thread>

namespace velkor::telemetry {

namespace {

// posix_spawn's file actions and attributes, released on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    bool ready = false;

    SpawnSetup() {
        if (posix_spawn_file_actions_init(&actions) != 0) return;
        ready = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
                posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
                posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    }
    SpawnSetup(SpawnSetup const&) = delete;
    SpawnSetup& operator=(SpawnSetup const&) = delete;
    ~SpawnSetup() { posix_spawn_file_actions_destroy(&actions); }
};

}  // namespace

std::optional<pid_t> start_upload_program(std::filesystem::path const& folder) {
    std::string program = "velkor-telemetry-daemon";
    std::string argument = folder.string();
    while (argument.size() > 1 && argument.back() == '/') argument.pop_back();
    if (argument.empty()) return std::nullopt;

    SpawnSetup setup;
    if (!setup.ready) return std::nullopt;
    char* arguments[] = {program.data(), argument.data(), nullptr};
    char* environment[] = {nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), &setup.actions, nullptr, arguments, environment) != 0) {
        return std::nullopt;
    }
    // The program may run for minutes; waiting for it on a thread of its own
    // keeps the caller free and leaves no zombie behind.
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (std::system_error const&) {
        // No thread to spare: reap it now if it has already ended.
        int status = 0;
        ::waitpid(pid, &status, WNOHANG);
    }
    return pid;
}

}  // namespace velkor::telemetry
