#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdlib>

#include <velkor/log.hpp>

#include "support/env_guard.hpp"
#include "support/locale_guard.hpp"

namespace {

// Runs the probe with VELKOR_LOG_LEVEL set (or unset when value is null).
std::string run_probe(char const* value, int count = 1) {
    std::string cmd = value ? "env VELKOR_LOG_LEVEL='" + std::string(value) + "' " : "env -u VELKOR_LOG_LEVEL ";
    cmd += std::string(VELKOR_LOG_PROBE) + " " + std::to_string(count);
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
    return out;
}

std::string const esc = "\x1b";

}  // namespace

TEST(Log, LevelFromEnvironmentIsReadAtLoad) {
    struct Case {
        char const* value;
        int level;
    };
    for (auto const& c : std::vector<Case>{{nullptr, 2},
                                           {"debug", 0},
                                           {"DEBUG", 0},
                                           {"Debug", 0},
                                           {"info", 1},
                                           {"warn", 2},
                                           {"Error", 3},
                                           {"warning", 2},
                                           {"err", 2},
                                           {"", 2},
                                           {" info", 2}}) {
        std::string const out = run_probe(c.value, 0);
        EXPECT_EQ(out.substr(0, out.find('\n')), "level=" + std::to_string(c.level))
            << "VELKOR_LOG_LEVEL=" << (c.value ? c.value : "(unset)");
    }
}

TEST(Log, LevelNamesIgnoreLetterCaseWhateverTheLocale) {
    // The Python interpreter sets the character classes from the user's
    // environment before it loads the library; in a Turkish locale the lower
    // case of I is a dotless i.
    velkor::testing::LocaleGuard const turkish(LC_CTYPE, velkor::testing::turkish_locales);
    struct Case {
        char const* value;
        int level;
    };
    for (auto const& c : std::vector<Case>{{"DEBUG", 0}, {"INFO", 1}, {"Info", 1}, {"WARN", 2}, {"ERROR", 3}}) {
        velkor::testing::EnvGuard const level{"VELKOR_LOG_LEVEL", c.value};
        EXPECT_EQ(velkor::log::level_from_environment(), c.level) << "VELKOR_LOG_LEVEL=" << c.value;
    }
    if (!turkish.switched()) GTEST_SKIP() << "no Turkish locale installed";
}

TEST(Log, LineFormatsAndColoursPerLevel) {
    EXPECT_EQ(run_probe("debug"), "level=0\n" + esc + "[37m[velkor.planner] d0" + esc + "[0m\n" +
                                      "[velkor.planner] i0\n" + esc + "[1;33m[velkor.planner] w0" + esc +
                                      "[0m\n" + esc + "[1;31m[velkor.telemetry] e0" + esc + "[0m\n");
    // The default level drops debug and info lines.
    EXPECT_EQ(run_probe(nullptr), "level=2\n" + esc + "[1;33m[velkor.planner] w0" + esc + "[0m\n" + esc +
                                      "[1;31m[velkor.telemetry] e0" + esc + "[0m\n");
}

TEST(Log, PrinterKeepsPushOrder) {
    std::string const out = run_probe("error", 300);
    std::string expected = "level=3\n";
    for (int i = 0; i < 300; ++i) expected += esc + "[1;31m[velkor.telemetry] e" + std::to_string(i) + esc + "[0m\n";
    EXPECT_EQ(out, expected);
}

namespace {
struct Collector {
    std::vector<int>* seen;
    void operator()(int item) { seen->push_back(item); }
};
}  // namespace

TEST(TaskQueue, HandlesItemsInOrderAndStopsPromptlyWhenIdle) {
    std::vector<int> seen;
    Collector collector{&seen};
    {
        velkor::utils::TaskQueue<int, Collector> queue(&collector);
        for (int i = 0; i < 1000; ++i) queue.push(i);
        for (int spin = 0; spin < 2000; ++spin) {
            {
                std::lock_guard<std::mutex> lock(queue.mutex);
                if (queue.queue.empty()) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }  // the destructor must wake the idle worker and join it
    ASSERT_EQ(seen.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(seen[i], i);
}

namespace {
// Records the items it handles; holds item 0 until `gate` opens.
struct GatedCollector {
    std::vector<int>* seen;
    std::atomic<bool>* started;
    std::atomic<bool>* gate;
    void operator()(int item) {
        if (item == 0) {
            *started = true;
            while (!*gate) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        seen->push_back(item);
    }
};

template <typename Queue>
void wait_until_drained(Queue& queue) {
    for (int spin = 0; spin < 5000; ++spin) {
        {
            std::lock_guard<std::mutex> lock(queue.mutex);
            if (queue.queue.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace

TEST(TaskQueue, AForkedChildHandlesItsOwnItemsAndStopsAtExit) {
    std::vector<int> seen;
    std::atomic<bool> started{false};
    std::atomic<bool> gate{false};
    GatedCollector collector{&seen, &started, &gate};
    auto queue = std::make_unique<velkor::utils::TaskQueue<int, GatedCollector>>(&collector);
    for (int i = 0; i < 3; ++i) queue->push(i);
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A queue whose worker waits for items when the process forks.
    std::vector<int> idle_seen;
    Collector idle_collector{&idle_seen};
    auto idle = std::make_unique<velkor::utils::TaskQueue<int, Collector>>(&idle_collector);
    idle->push(7);
    wait_until_drained(*idle);

    std::fflush(stdout);
    pid_t const child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        gate = true;  // the parent's worker holding item 0 did not come along
        queue->push(100);
        wait_until_drained(*queue);
        queue.reset();  // joins the child's own worker once it has handled item 100
        idle.reset();   // has no worker in the child
        // Items 1 and 2 were queued in the parent and are the parent's to handle.
        // The exit runs the library's static destructors, the logger's included.
        std::exit(seen == std::vector<int>{100} ? 0 : 1);
    }
    // The child ends by itself; it is ended here only if it hangs.
    int status = 0;
    bool ended = false;
    for (int spin = 0; spin < 30000 && !ended; ++spin) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_TRUE(ended) << "the child of the fork hangs";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    gate = true;
    wait_until_drained(*queue);
    queue.reset();  // a worker finishes the item it took before it stops
    idle.reset();
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(idle_seen, std::vector<int>{7});
}
