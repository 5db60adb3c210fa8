#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "processes.hpp"
#include "temp_folder.hpp"

using namespace velkor::telemetry::testing;
namespace fs = std::filesystem;

// The program itself, for the cases that end before any wait or upload.
namespace {
std::string const program = VELKOR_TELEMETRY_DAEMON;
}

TEST(Program, ExitStatusesOfTheCasesThatEndAtOnce) {
    TempFolder scratch;
    auto const folder = scratch / "velkor";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all);

    // Wrong number of arguments: 255, no file created.
    EXPECT_EQ(run_program(program, {}), 255);
    EXPECT_EQ(run_program(program, {folder.string(), "extra"}), 255);
    EXPECT_TRUE(fs::is_empty(folder));

    // Another live instance: 1, the log untouched.
    write_file(folder / "telemetry.log", "{\"a\":1}\n");
    LiveChild other;
    write_file(folder / "telemetry.pid", std::to_string(other.pid()));
    EXPECT_EQ(run_program(program, {folder.string()}), 1);
    EXPECT_EQ(read_file(folder / "telemetry.pid"), std::to_string(other.pid()));
    EXPECT_EQ(read_file(folder / "telemetry.log"), "{\"a\":1}\n");

    // No usable folder: 1.
    EXPECT_EQ(run_program(program, {(scratch / "missing" / "velkor").string()}), 1);
    fs::create_symlink(folder, scratch / "link");
    EXPECT_EQ(run_program(program, {(scratch / "link").string()}), 1);
}
