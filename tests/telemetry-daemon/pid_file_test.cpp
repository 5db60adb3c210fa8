/*
 * Exercises the parsing of pid text, the liveness check and the taking of a pid file, with real
 * child processes and files in a temporary folder. The acquisition tests prepare a path, call
 * acquire_pid_file, and judge it by whether the returned optional holds a value and by what is on
 * disk afterwards. The lifetime of that value matters: while it exists a further acquisition is
 * refused, so the tests confine it to inner blocks.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <velkor/telemetry_daemon/pid_file.hpp>

#include "processes.hpp"
#include "support/temp_folder.hpp"

using namespace velkor::telemetry;
using namespace velkor::telemetry::testing;
using namespace velkor::testing;

// Parsing skips leading whitespace, takes a sign and stops at the first character that is no
// digit: "99abc" gives 99, but "- 5" gives nothing because a space follows the sign. A value out
// of range is refused, not clamped: 2147483647 is accepted and 2147483648 is not.
TEST(PidFile, ParsesOneDecimalIntegerOf32Bits) {
    struct Case {
        std::string text;
        std::optional<long> pid;
    };
    std::vector<Case> const cases = {
        {"1234", 1234},       {"  \n\t42", 42},          {"+7", 7},          {"-15", -15},
        {"0", 0},             {"99abc", 99},             {"2147483647", 2147483647L},
        {"-2147483648", -2147483648L},                   {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},          {"", std::nullopt}, {"   ", std::nullopt},
        {"abc", std::nullopt}, {"+", std::nullopt},      {"- 5", std::nullopt},
    };
    for (auto const& c : cases) EXPECT_EQ(parse_pid(c.text), c.pid) << "'" << c.text << "'";
}

// 4294967296 is 2 to the power 32 and would become 0 if narrowed to a 32-bit pid_t, so the range
// has to be checked before the conversion.
TEST(PidFile, AliveCheckQueriesOnlyPositiveIds) {
    LiveChild child;
    EXPECT_TRUE(process_alive(child.pid()));
    EXPECT_TRUE(process_alive(::getpid()));
    EXPECT_FALSE(process_alive(finished_pid()));
    // kill() with 0 or a negative id would address process groups: never asked.
    for (long pid : {0L, -1L, -static_cast<long>(::getpgrp()), 4294967296L}) EXPECT_FALSE(process_alive(pid)) << pid;
}

TEST(PidFile, StalePidFilesAreTakenOver) {
    TempFolder folder;
    auto const pid_path = folder / "telemetry.pid";
    std::string const own = std::to_string(::getpid());
    for (std::string const& text : {std::string("(none)"), std::string(""), std::string("not a number"),
                                    std::to_string(finished_pid()), std::string("0"), std::string("-1"),
                                    std::string("99999999999"), own}) {
        // "(none)" is a marker for having no file at all, unlike the empty text, which produces an
        // empty file.
        if (text == "(none)") {
            std::filesystem::remove(pid_path);
        } else {
            write_file(pid_path, text);
        }
        {
            // The file is read while `taken` still holds it, and the end of the block releases it
            // before the next text is tried.
            auto const taken = acquire_pid_file(pid_path);
            EXPECT_TRUE(taken.has_value()) << "'" << text << "'";
            EXPECT_EQ(read_file(pid_path), own) << "'" << text << "'";
        }
        // The file stays behind after the run.
        EXPECT_EQ(read_file(pid_path), own);
    }
}

TEST(PidFile, LiveOwnerOrHolderStopsTheDaemon) {
    TempFolder folder;
    auto const pid_path = folder / "telemetry.pid";

    LiveChild child;
    // The space and newline show that an owner is recognised around whitespace; comparing the
    // exact text afterwards shows that a refused attempt rewrites nothing.
    write_file(pid_path, " " + std::to_string(child.pid()) + "\n");
    EXPECT_FALSE(acquire_pid_file(pid_path).has_value());
    EXPECT_EQ(read_file(pid_path), " " + std::to_string(child.pid()) + "\n");

    // A second taker while the first holds the file is refused, even from
    // the same process; once the first is done the file is free again.
    std::filesystem::remove(pid_path);
    {
        // The file now contains this process's own id, which alone does not prevent a takeover, so
        // the second refusal comes from the hold that `first` keeps.
        auto const first = acquire_pid_file(pid_path);
        ASSERT_TRUE(first.has_value());
        EXPECT_FALSE(acquire_pid_file(pid_path).has_value());
    }
    EXPECT_TRUE(acquire_pid_file(pid_path).has_value());
}

TEST(PidFile, UnusablePidFilesStopTheDaemon) {
    TempFolder folder;
    // missing folder
    EXPECT_FALSE(acquire_pid_file(folder / "missing" / "telemetry.pid").has_value());
    // a directory in its place
    std::filesystem::create_directory(folder / "dir.pid");
    EXPECT_FALSE(acquire_pid_file(folder / "dir.pid").has_value());
    // a symbolic link is not followed, and its target is left alone
    write_file(folder / "target", "keep");
    std::filesystem::create_symlink(folder / "target", folder / "link.pid");
    EXPECT_FALSE(acquire_pid_file(folder / "link.pid").has_value());
    EXPECT_EQ(read_file(folder / "target"), "keep");
    // Opening a dangling link for creation would normally create its target, so the absence of
    // "nowhere" shows the link was not followed.
    std::filesystem::create_symlink(folder / "nowhere", folder / "dangling.pid");
    EXPECT_FALSE(acquire_pid_file(folder / "dangling.pid").has_value());
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere"));
}
