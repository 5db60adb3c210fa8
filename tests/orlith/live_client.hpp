#pragma once

#include <sys/types.h>
#include <string>

#include <nlohmann/json.hpp>

namespace velkor {
class Orlith;
}

namespace velkor::testing {

// The stand-in for the visualisation application: tests/orlith/live_client.py
// run by Debian's Python in a child process, driven one command per line.
// The destructor ends the child by its pid.
class LiveClient {
public:
    LiveClient();
    ~LiveClient();
    LiveClient(LiveClient const&) = delete;
    LiveClient& operator=(LiveClient const&) = delete;

    // Sends a command without waiting for its answer.
    void post(std::string const& command);
    // The next answer; {"error": "no answer"} when none comes within `timeout` seconds.
    nlohmann::json answer(double timeout = 20.0);
    // post, then answer.
    nlohmann::json call(std::string const& command, double timeout = 20.0);

private:
    pid_t pid = -1;
    int to_child = -1;
    int from_child = -1;
    std::string pending;
};

// The client connects to a new server run of `orlith` on port 8768 (a failed
// connection fails the test).
void connect_client(Orlith& orlith, LiveClient& client);
// The next text frame the client received; empty (and a test failure) when none came.
std::string next_frame(LiveClient& client);
// Nothing but the frames already taken was sent: a reset sent now is the next frame.
void expect_no_more_frames(Orlith const& orlith, LiveClient& client);

// Threads of this process and its open sockets, from /proc/self.
int thread_count();
int socket_count();

// A TCP port on the loopback interface that nothing listens on right now.
int free_port();

}  // namespace velkor::testing
