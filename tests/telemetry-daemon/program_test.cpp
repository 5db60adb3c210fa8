#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <velkor/telemetry_daemon/pid_file.hpp>

#include "processes.hpp"
#include "support/temp_folder.hpp"

using namespace velkor::telemetry;
using namespace velkor::telemetry::testing;
using namespace velkor::testing;
namespace fs = std::filesystem;

// The program, for the cases that end before any wait or upload. Cases that
// a fault could carry on to an upload run the build whose service address
// is a closed loopback port.
namespace {

std::string const program = VELKOR_TELEMETRY_DAEMON;
std::string const loopback_program = VELKOR_TELEMETRY_DAEMON_LOOPBACK;

class Program : public ::testing::Test {
protected:
    Program() {
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all);
    }

    // Runs the program; it never writes to standard output or error.
    int status_of(std::vector<std::string> const& arguments, std::string const& which = loopback_program) {
        auto const run = run_program(which, arguments);
        EXPECT_EQ(run.output, "");
        return run.status;
    }

    TempFolder scratch;
    fs::path const folder = scratch / "velkor";
};

}  // namespace

TEST_F(Program, WrongNumberOfArgumentsIs255AndTouchesNothing) {
    for (auto const& which : {program, loopback_program}) {
        EXPECT_EQ(status_of({}, which), 255);
        EXPECT_EQ(status_of({folder.string(), "extra"}, which), 255);
    }
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(Program, AnotherInstanceIs1AndLeavesTheLog) {
    write_file(folder / "telemetry.log", "{\"a\":1}\n");
    {
        LiveChild other;
        write_file(folder / "telemetry.pid", std::to_string(other.pid()));
        EXPECT_EQ(status_of({folder.string()}), 1);
        EXPECT_EQ(read_file(folder / "telemetry.pid"), std::to_string(other.pid()));
    }
    // A daemon that holds the pid file excludes others even when the id in
    // it is stale: two daemons can never both go ahead.
    auto const held = acquire_pid_file(folder / "telemetry.pid");
    ASSERT_TRUE(held.has_value());
    write_file(folder / "telemetry.pid", std::to_string(finished_pid()));
    EXPECT_EQ(status_of({folder.string()}), 1);
    EXPECT_EQ(read_file(folder / "telemetry.log"), "{\"a\":1}\n");
}

TEST_F(Program, UnusableFolderIs1) {
    // A missing telemetry directory: the pid file cannot be written, status
    // 1, and the program does not create the folder.
    EXPECT_EQ(status_of({(scratch / "missing").string()}), 1);
    EXPECT_FALSE(fs::exists(scratch / "missing"));
    EXPECT_EQ(status_of({(scratch / "missing" / "velkor").string()}), 1);
    fs::create_symlink(folder, scratch / "link");
    EXPECT_EQ(status_of({(scratch / "link").string()}), 1);
    EXPECT_TRUE(fs::is_empty(folder));
}
