#pragma once

#include <chrono>
#include <thread>

namespace velkor::testing {

// Polls `condition` until it holds or a generous bound has passed, for work
// that another thread or process finishes; true when it held.
template <typename Condition>
bool wait_until(Condition condition) {
    auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace velkor::testing
