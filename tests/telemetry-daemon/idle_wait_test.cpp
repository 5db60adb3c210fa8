#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <velkor/telemetry_daemon/idle_wait.hpp>

#include "fake_clock.hpp"
#include "support/temp_folder.hpp"

using namespace std::chrono_literals;
using namespace velkor::telemetry;
using namespace velkor::telemetry::testing;
using namespace velkor::testing;
namespace fs = std::filesystem;

namespace {

// The program's rules: idle for 60 s, a look every 12 s, 512 KiB.
IdleRules const program_rules;

void set_modified(fs::path const& path, fs::file_time_type time) { fs::last_write_time(path, time); }

}  // namespace

TEST(IdleWait, ProgramRules) {
    EXPECT_EQ(program_rules.idle_time, 60s);
    EXPECT_EQ(program_rules.poll_interval, 12s);
    EXPECT_EQ(program_rules.size_limit, 524288u);
    EXPECT_TRUE(program_rules.valid());
    EXPECT_FALSE((IdleRules{60s, 0s, 1}).valid());
    EXPECT_FALSE((IdleRules{-1s, 1s, 1}).valid());
}

TEST(IdleWait, SizeDecidesWhetherToWaitTheFullMinute) {
    struct Case {
        std::string name;
        std::uintmax_t size;  // 0: no log at all
        int sleeps;
    };
    std::vector<Case> const cases = {
        {"no log", 0, 5},
        {"small log", 10, 5},
        {"exactly the limit", 524288, 5},
        {"one byte over the limit", 524289, 0},
    };
    for (auto const& c : cases) {
        TempFolder folder;
        auto const log = folder / "telemetry.log";
        FakeClock clock;
        if (c.size > 0) {
            write_file(log, std::string(c.size, 'x'));
            set_modified(log, clock.start - 1h);
        }
        wait_for_idle_log(log, program_rules, clock);
        EXPECT_EQ(clock.sleeps, c.sleeps) << c.name;
        EXPECT_GE(clock.time - clock.start, c.sleeps == 0 ? 0s : 60s) << c.name;
    }
}

TEST(IdleWait, KeepsWaitingWhileTheLogChanges) {
    TempFolder folder;
    auto const log = folder / "telemetry.log";
    write_file(log, "{}\n");
    FakeClock clock;
    set_modified(log, clock.start);
    // A planner appends every 36 s (every third look) until 180 s have passed.
    clock.after_sleep = [&] {
        if (clock.sleeps % 3 == 0 && clock.time - clock.start <= 180s) {
            append_file(log, "{}\n");
            set_modified(log, clock.time);
        }
    };
    wait_for_idle_log(log, program_rules, clock);
    // Last change at 180 s; settled 60 s later.
    EXPECT_EQ(clock.time - clock.start, 240s);

    // Growing beyond the limit ends the wait at the next look.
    TempFolder other;
    auto const big = other / "telemetry.log";
    FakeClock busy;
    busy.after_sleep = [&] {
        append_file(big, std::string(200 * 1024, 'x'));
        set_modified(big, busy.time);
    };
    wait_for_idle_log(big, program_rules, busy);
    EXPECT_EQ(busy.sleeps, 3);
    EXPECT_GT(fs::file_size(big), 524288u);
}

TEST(IdleWait, FutureModificationTimeIsWaitedOut) {
    TempFolder folder;
    auto const log = folder / "telemetry.log";
    write_file(log, "{}\n");
    FakeClock clock;
    set_modified(log, clock.start + 30s);
    wait_for_idle_log(log, program_rules, clock);
    EXPECT_EQ(clock.time - clock.start, 96s);  // the first look at or after 30 s + 60 s
}

TEST(IdleWait, LogThatCannotBeExaminedCountsAsNoLog) {
    TempFolder folder;
    // A directory in place of the log has no size; a log that vanishes
    // between looks is simply gone.
    fs::create_directory(folder / "telemetry.log");
    FakeClock clock;
    wait_for_idle_log(folder / "telemetry.log", IdleRules{60s, 12s, 0}, clock);
    EXPECT_EQ(clock.sleeps, 5);

    auto const log = folder / "vanishing.log";
    write_file(log, std::string(100, 'x'));
    FakeClock vanishing;
    vanishing.after_sleep = [&] { fs::remove(log); };
    wait_for_idle_log(log, IdleRules{60s, 12s, 1000}, vanishing);
    EXPECT_EQ(vanishing.sleeps, 5);
}
