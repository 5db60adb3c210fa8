// Child process for the logging tests: prints the level the library read at
// load time, then emits `count` lines at each level in order.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <velkor/log.hpp>

int main(int argc, char** argv) {
    int const count = argc > 1 ? std::atoi(argv[1]) : 1;
    std::printf("level=%d\n", velkor::log::level);
    std::fflush(stdout);
    for (int i = 0; i < count; ++i) {
        std::string const n = std::to_string(i);
        velkor::log::debug("planner", "d" + n);
        velkor::log::info("planner", "i" + n);
        velkor::log::warn("planner", "w" + n);
        velkor::log::error("telemetry", "e" + n);
    }
    // Lines queued at exit may be dropped: give the printer time to drain.
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard<std::mutex> lock(velkor::log::async_printer.mutex);
            if (velkor::log::async_printer.queue.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return 0;
}
