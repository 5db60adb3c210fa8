#include "velkor/orlith/interrupt.hpp"

#include <atomic>

namespace velkor::orlith {

namespace {
// Both are touched from signal handlers, so they must never take a lock.
std::atomic<bool> stop_flag{false};
std::atomic<unsigned> close_requests{0};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<unsigned>::is_always_lock_free);
}  // namespace

bool stop_requested() { return stop_flag.load(); }
void request_stop() { stop_flag.store(true); }
void clear_stop() { stop_flag.store(false); }

unsigned listener_close_requests() { return close_requests.load(); }
void request_listener_close() { close_requests.fetch_add(1); }

}  // namespace velkor::orlith

namespace velkor {

void exit_handler(int) {
    orlith::request_stop();
    orlith::request_listener_close();
}

}  // namespace velkor
