#pragma once

namespace velkor {

// The handler of SIGINT and SIGTERM that an auto-connecting Orlith installs.
// It only sets process-wide flags: the stop flag, which ends a playback at its
// next frame, and a request that every running live-link server closes its
// listening socket (noticed by a short timer in the server loop). It neither
// ends the process nor calls the previous handler.
void exit_handler(int signal);

namespace orlith {

// The process-wide stop flag: set by exit_handler and by a reconnect that ends
// an earlier server run; cleared when a new server run starts.
bool stop_requested();
void request_stop();
void clear_stop();

// Counts the requests to close the listening sockets; a server run closes its
// listener once the count differs from the one it saw when it started.
unsigned listener_close_requests();
void request_listener_close();

}  // namespace orlith
}  // namespace velkor
