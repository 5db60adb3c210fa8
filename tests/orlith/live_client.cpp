/*
 * Drives a separate Python process as the client of the live link, and counts this process's
 * threads and sockets so that tests can spot leftovers. Commands go to the child's standard input
 * as lines, and answers come back from its standard output as lines of JSON. Answers are matched
 * to commands by order alone, so each one has to be collected before the next is expected. Tests
 * that must act between command and answer, as connect_client does, use post and answer separately
 * instead of call.
 */
#include "live_client.hpp"

#include <gtest/gtest.h>

#include <velkor/orlith.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velkor::testing {

namespace {
std::string const script = std::string(VELKOR_SOURCE_DIR) + "/tests/orlith/live_client.py";
}

LiveClient::LiveClient() {
    int in[2], out[2];
    // Close-on-exec keeps these four descriptors out of the child; only the copies made by dup2
    // below, as 0 and 1, survive there. A child that inherited the write end of its own input
    // would never see that input end.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char const* argv[] = {"/usr/bin/python3", script.c_str(), nullptr};
    int const rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here too. If this process kept out[1] open, reading would never
    // report the end of the output after the child has exited.
    close(in[0]);
    close(out[1]);
    to_child = in[1];
    from_child = out[0];
    if (rc != 0) throw std::runtime_error("could not start " + script);
}

// Asks the child to quit and closes its input, then polls up to 100 times 20 ms, about 2 s. After
// that it is killed, and the last waitpid collects it so that no zombie stays behind.
LiveClient::~LiveClient() {
    if (to_child >= 0) {
        std::string const quit = "quit\n";
        [[maybe_unused]] auto n = write(to_child, quit.data(), quit.size());
        close(to_child);
    }
    // Give it a moment to close its connections, then end it by its pid.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            break;
        }
        usleep(20000);
    }
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (from_child >= 0) close(from_child);
}

void LiveClient::post(std::string const& command) {
    std::string const line = command + "\n";
    std::size_t done = 0;
    // A pipe may take only part of a line or be interrupted by a signal, so writing goes on from
    // where it stopped.
    while (done < line.size()) {
        ssize_t const n = write(to_child, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("the client process is gone");
        done += static_cast<std::size_t>(n);
    }
}

// Returns the first complete line; whatever arrived after it stays in `pending` for the next call.
// A time-out or the end of the client gives an object with "error" instead of an exception, which
// tests can print.
nlohmann::json LiveClient::answer(double timeout) {
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    for (;;) {
        if (auto const end = pending.find('\n'); end != std::string::npos) {
            std::string const line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return nlohmann::json::parse(line);
        }
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {{"error", "no answer"}};
        pollfd fd{from_child, POLLIN, 0};
        int const ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // Goes back to the deadline check above, which alone decides when the time is up.
        if (ready <= 0) continue;
        char buffer[65536];
        ssize_t const n = read(from_child, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {{"error", "client ended"}};
        pending.append(buffer, static_cast<std::size_t>(n));
    }
}

// The timeout covers only the wait for the answer, not the writing of the command.
nlohmann::json LiveClient::call(std::string const& command, double timeout) {
    post(command);
    return answer(timeout);
}

void connect_client(Orlith& orlith, LiveClient& client) {
    client.post("connect 8768 20");
    // A failed ASSERT leaves only this helper; the calling test goes on unless it checks for the
    // failure itself.
    ASSERT_TRUE(orlith.reconnect(20.0));
    auto const answer = client.answer();
    ASSERT_EQ(answer.value("ok", false), true) << answer.dump();
}

std::string next_frame(LiveClient& client) {
    auto const answer = client.call("recv 10");
    EXPECT_TRUE(answer.contains("message")) << answer.dump();
    return answer.value("message", "");
}

// Sends a reset as a marker: a frame still under way would be received before it and fail the
// comparison.
void expect_no_more_frames(Orlith const& orlith, LiveClient& client) {
    orlith.reset();
    EXPECT_EQ(next_frame(client), R"({"key":"reset","value":""})");
}

// Linux lists one entry per thread here, so a process with a single thread gives 1.
int thread_count() {
    int count = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

int socket_count() {
    int count = 0;
    std::error_code ec;
    for (auto const& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        auto const target = std::filesystem::read_symlink(entry.path(), ec);
        // The link of a socket's descriptor reads like "socket:[12345]". A descriptor whose link
        // cannot be read is passed over.
        if (!ec && target.string().rfind("socket:", 0) == 0) ++count;
    }
    return count;
}

int free_port() {
    int const fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname then reads back. It is released
    // before returning, so nothing reserves it for the caller.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("no free port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

}  // namespace velkor::testing
