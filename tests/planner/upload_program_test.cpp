/*
 * Checks how the upload program is launched, both directly and through a PlanLogger being
 * configured, by putting a shell script of the same name on a search path that holds only the
 * test's own directory. The script leaves files in the telemetry folder, and the tests wait for
 * them or check that they are missing. The launch is asynchronous, so a result may be read only
 * after ran() has turned true.
 */
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <velkor/telemetry/plan_logger.hpp>
#include <velkor/telemetry/upload_program.hpp>

#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"
#include "support/wait_until.hpp"

namespace velkor::telemetry {
namespace {

using velkor::testing::read_file;
using velkor::testing::TempFolder;
using velkor::testing::write_file;
using velkor::testing::EnvGuard;
using velkor::testing::wait_until;

// A stand-in for the upload program on the search path: it notes its
// arguments, its environment and its open standard output in the folder it
// is given, then ends.
class UploadProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(bin);
        std::filesystem::create_directory(folder);
        auto const program = bin / "velkor-telemetry-daemon";
        // The arguments go to a temporary name and are renamed last, so once "arguments" exists
        // the other two files are complete. Tools are called by absolute path because the script
        // is expected to run without a PATH.
        write_file(program,
                   "#!/bin/sh\n"
                   "printf '%s\\n' \"$0\" \"$@\" > \"$1/arguments.tmp\"\n"
                   // the shell adds PWD of its own
                   "/usr/bin/env | /bin/grep -v '^PWD=' > \"$1/environment\"\n"
                   "out=$(/usr/bin/readlink /proc/$$/fd/1)\n"
                   "printf '%s\\n' \"$out\" > \"$1/output\"\n"
                   "/bin/mv \"$1/arguments.tmp\" \"$1/arguments\"\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }

    bool ran() const { return std::filesystem::exists(folder / "arguments"); }

    // Order matters: bin and folder are built from temp, and search_path from bin, so each must be
    // declared after what it reads.
    TempFolder temp;
    std::filesystem::path bin = temp / "bin";
    std::filesystem::path folder = temp / "velkor";
    EnvGuard search_path{"PATH", bin.string()};
    // Set in the parent so that an inherited environment would show up in the script's
    // "environment" file.
    EnvGuard secret{"VELKOR_API_KEY", std::string("not-for-the-daemon")};
};

TEST_F(UploadProgramTest, StartsByNameWithTheFolderAloneAndNoEnvironment) {
    auto const pid = start_upload_program(folder.string() + "/");
    ASSERT_TRUE(pid.has_value());
    ASSERT_TRUE(wait_until([&] { return ran(); }));
    EXPECT_EQ(read_file(folder / "arguments"), bin.string() + "/velkor-telemetry-daemon\n" + folder.string() + "\n");
    EXPECT_EQ(read_file(folder / "environment"), "");
    EXPECT_EQ(read_file(folder / "output"), "/dev/null\n");
    // Reaped once it has ended: no zombie keeps the id.
    EXPECT_TRUE(wait_until([&] { return ::kill(*pid, 0) != 0 && errno == ESRCH; }));
}

TEST_F(UploadProgramTest, AMissingProgramIsNoError) {
    std::filesystem::remove(bin / "velkor-telemetry-daemon");
    EXPECT_FALSE(start_upload_program(folder).has_value());
    PlanLogger logger(folder);
    EXPECT_NO_THROW(logger.configure(true));
}

TEST_F(UploadProgramTest, EnablingTelemetryStartsItOnEveryConfiguration) {
    PlanLogger logger(folder);
    logger.configure(true);
    ASSERT_TRUE(wait_until([&] { return ran(); }));
    // Resets ran(), so the second wait can only be met by a new run. The rename was the first
    // run's last step, so that run cannot bring the file back.
    std::filesystem::remove(folder / "arguments");
    PlanLogger second(folder);
    second.configure(true);
    EXPECT_TRUE(wait_until([&] { return ran(); }));
}

TEST_F(UploadProgramTest, DisabledTelemetryStartsNothing) {
    PlanLogger logger(folder);
    logger.configure(false);
    // An absence cannot be waited for, so a launch gets a fixed time to show itself. "environment"
    // is written before the final rename and so reveals even an unfinished run.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(folder / "environment"));
}

TEST_F(UploadProgramTest, ARefusedFolderStartsNothing) {
    // Works because SetUp leaves the folder empty; a symbolic link then takes its place, and
    // anything written through it would land in elsewhere.
    std::filesystem::remove(folder);
    auto const elsewhere = temp / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, folder);
    PlanLogger logger(folder);
    logger.configure(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

}  // namespace
}  // namespace velkor::telemetry
