/*
 * Tests a logger that appends planning records to telemetry.log, one line of JSON per record. A
 * test builds a PlanLogger on a folder, switches it with configure(), passes it records and then
 * reads the log back from disk. Lines may reach the file after log() has returned, so the tests
 * poll the number of line ends before they look at the content. Where nothing may be written there
 * is nothing to poll for, and two of the tests sleep for a fixed time instead. The remaining cases
 * cover file modes, symbolic links, broken text, the size limit, file locking and several loggers
 * on one log.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <velkor/telemetry/plan_logger.hpp>

#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"
#include "support/test_arm.hpp"
#include "support/wait_until.hpp"

namespace velkor::telemetry {
namespace {

using velkor::testing::read_file;
using velkor::testing::TempFolder;
using velkor::testing::write_file;
using velkor::testing::EnvGuard;
using velkor::testing::wait_until;

// A line end at the close of the text adds no empty element, but a last line without its end is
// still returned. "a\nb" and "a\nb\n" both give two lines.
std::vector<std::string> lines_of(std::string const& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Counts line ends, not lines, so a half-written record does not count yet. Waiting for a count of
// 2 therefore means that two records are complete, and parsing them cannot meet a partial line.
std::size_t line_count(std::filesystem::path const& file) {
    auto const text = read_file(file);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

Log record(std::string name = "test") {
    Log r;
    r.robot = std::make_shared<velkor::testing::TestArm>();
    r.robot->name = std::move(name);
    r.start.assign(6, 0.0);
    r.goal.assign(6, 1.0);
    r.message = "direct";
    // The two durations differ in unit: this one is in seconds and is logged as 1250000
    // microseconds, while the 0.5 below is in milliseconds and is logged as 500.
    r.motion_duration = 1.25;
    r.calculation_duration = 0.5;
    return r;
}

// Each case gets a telemetry folder of its own and a search path on which no
// upload program can be found.
class PlanLoggerTest : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, and the later ones use the
    // earlier ones, so temp has to stay first. The path in folder is only a name at this point; a
    // test that needs the directory creates it itself.
    TempFolder temp;
    std::filesystem::path folder = temp / "velkor";
    std::filesystem::path log_path = folder / "telemetry.log";
    EnvGuard no_upload_program{"PATH", temp.path().string()};
};

TEST_F(PlanLoggerTest, EnabledWritesOneVersionedLinePerRecordInOrder) {
    std::filesystem::create_directory(folder);
    PlanLogger logger(folder);
    EXPECT_EQ(logger.path, log_path);
    logger.configure(true);
    logger.log(record("first"));
    logger.log(record("second"));
    ASSERT_TRUE(wait_until([&] { return line_count(log_path) == 2; }));

    auto const text = read_file(log_path);
    EXPECT_EQ(text.back(), '\n');
    auto const lines = lines_of(text);
    ASSERT_EQ(lines.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(lines[i].find(' '), std::string::npos) << "compact: " << lines[i];
        auto const j = nlohmann::json::parse(lines[i]);
        EXPECT_EQ(j["version"], "0.0.36");
        EXPECT_EQ(j["query"]["robot"]["name"], i == 0 ? "first" : "second");
        EXPECT_EQ(j["motion_time_micros"], 1250000);
        EXPECT_EQ(j["compute_time_micros"], 500);
    }
    // rfind with position 0 can match at the start only, so this checks a prefix. Together with
    // the next check it fixes the order of the keys, which the parsed object could not show.
    EXPECT_EQ(lines[0].rfind("{\"compute_time_micros\":500,\"motion_time_micros\":1250000,\"query\":", 0), 0u);
    EXPECT_NE(lines[0].find("\"results\":{\"message\":\"direct\",\"result\":\"success\"},\"version\":\"0.0.36\"}"),
              std::string::npos);
}

TEST_F(PlanLoggerTest, DisabledOpensTheLogButWritesNothing) {
    std::filesystem::create_directory(folder);
    {
        // The inner scope destroys the logger before the file is read, so the check also covers
        // whatever its destruction might still write.
        PlanLogger logger(folder);
        logger.configure(false);
        EXPECT_FALSE(logger.is_enabled());
        logger.log(record());
        EXPECT_TRUE(std::filesystem::exists(log_path));  // created, as the folder exists
    }
    EXPECT_EQ(read_file(log_path), "");
}

TEST_F(PlanLoggerTest, DisabledLeavesAMissingFolderAlone) {
    PlanLogger logger(folder);
    logger.configure(false);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(PlanLoggerTest, EnabledCreatesTheFolderForTheOwnerOnly) {
    PlanLogger logger(folder);
    logger.configure(true);
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(log_path.c_str(), &status), 0);
    // Just the bits of group and others are checked here: 0600 passes, as 0600 & 0077 is 0, while
    // 0644 would leave 0044.
    EXPECT_EQ(status.st_mode & 0077, 0u);
    logger.log(record());
    EXPECT_TRUE(wait_until([&] { return line_count(log_path) == 1; }));
}

TEST_F(PlanLoggerTest, RefusesAFolderThatIsASymbolicLink) {
    auto const elsewhere = temp / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, folder);
    {
        PlanLogger logger(folder);
        logger.configure(true);
        logger.log(record());
        // A refused record gives no sign to wait for, so the test allows a fixed time in which a
        // wrong write would show up.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST_F(PlanLoggerTest, RefusesALogThatIsASymbolicLink) {
    std::filesystem::create_directory(folder);
    auto const target = temp / "target";
    // The target already has content, so both an appended record and an emptied file would change
    // what is read at the end.
    write_file(target, "kept\n");
    std::filesystem::create_symlink(target, log_path);
    {
        PlanLogger logger(folder);
        logger.configure(true);
        logger.log(record());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(read_file(target), "kept\n");
}

TEST_F(PlanLoggerTest, InvalidUtf8IsWrittenWithReplacementCharacters) {
    std::filesystem::create_directory(folder);
    PlanLogger logger(folder);
    logger.configure(true);
    // The bytes ff and fe cannot occur in UTF-8, and each becomes one replacement character, ef bf
    // bd in bytes. The c3 in the message opens a two-byte sequence that never ends and gives one
    // more.
    Log bad = record("arm\xff\xfe");
    bad.message = "pl\xc3";
    logger.log(bad);
    logger.log(record("after"));  // the writer is still alive
    ASSERT_TRUE(wait_until([&] { return line_count(log_path) == 2; }));
    auto const lines = lines_of(read_file(log_path));
    auto const j = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(j["query"]["robot"]["name"], "arm\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ(j["results"]["message"], "pl\xef\xbf\xbd");
    EXPECT_EQ(nlohmann::json::parse(lines[1])["query"]["robot"]["name"], "after");
}

TEST_F(PlanLoggerTest, NonAsciiTextIsWrittenAsUtf8) {
    std::filesystem::create_directory(folder);
    PlanLogger logger(folder);
    logger.configure(true);
    logger.log(record("Greifer \xc3\xbc"));
    ASSERT_TRUE(wait_until([&] { return line_count(log_path) == 1; }));
    EXPECT_NE(read_file(log_path).find("\"name\":\"Greifer \xc3\xbc\""), std::string::npos);
}

TEST_F(PlanLoggerTest, OversizedLogIsEmptiedWhenOpened) {
    std::filesystem::create_directory(folder);
    struct Case {
        std::uintmax_t size;
        bool emptied;
    };
    // The limit itself is still allowed: a log of exactly max_log_size bytes is kept, one byte
    // more empties it. The old content is a single line, so one further record makes two lines if
    // it was kept and one if it was emptied.
    for (auto const& c : {Case{PlanLogger::max_log_size, false}, Case{PlanLogger::max_log_size + 1, true}}) {
        write_file(log_path, std::string(c.size - 1, 'x') + "\n");
        {
            PlanLogger logger(folder);
            logger.configure(true);
            logger.log(record());
            ASSERT_TRUE(wait_until([&] { return line_count(log_path) == (c.emptied ? 1u : 2u); })) << c.size;
        }
        auto const text = read_file(log_path);
        // The line count alone would not prove the emptying, since the old file has one line as
        // well. The first byte tells them apart: 'x' is old content, '{' starts a record.
        EXPECT_EQ(text.front(), c.emptied ? '{' : 'x') << c.size;
    }
}

TEST_F(PlanLoggerTest, OversizedLogIsEmptiedAlsoWhenDisabled) {
    std::filesystem::create_directory(folder);
    write_file(log_path, std::string(PlanLogger::max_log_size + 10, 'x'));
    // configure() is not called, so constructing the logger has to be enough to empty the log.
    PlanLogger logger(folder);
    EXPECT_EQ(std::filesystem::file_size(log_path), 0u);
}

TEST_F(PlanLoggerTest, WaitsForTheLockOfTheUploadProgram) {
    std::filesystem::create_directory(folder);
    PlanLogger logger(folder);
    logger.configure(true);
    // An flock lock belongs to the open file description, so this separate open conflicts with the
    // logger's own even within one process.
    int const fd = ::open(log_path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // This thread holds the lock itself, so log() has to return without waiting for it; otherwise
    // the test would never reach the unlock.
    logger.log(record());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(read_file(log_path), "");  // nothing written while the lock is held
    ::flock(fd, LOCK_UN);
    ::close(fd);
    EXPECT_TRUE(wait_until([&] { return line_count(log_path) == 1; }));
}

TEST_F(PlanLoggerTest, ARemovedLogIsCreatedAgain) {
    std::filesystem::create_directory(folder);
    PlanLogger logger(folder);
    logger.configure(true);
    logger.log(record("first"));
    ASSERT_TRUE(wait_until([&] { return line_count(log_path) == 1; }));
    // A descriptor that is still open would go on writing to the removed file, out of reach of its
    // path. The second record can appear here only if the log is opened by name again.
    std::filesystem::remove(log_path);
    logger.log(record("second"));
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(log_path) && line_count(log_path) == 1; }));
    EXPECT_EQ(nlohmann::json::parse(read_file(log_path))["query"]["robot"]["name"], "second");
}

// A writer killed in the middle of a record leaves a line without its end;
// the next record was appended to it and dropped with it when read.
TEST_F(PlanLoggerTest, ARecordAfterATornLineStartsALineOfItsOwn) {
    std::filesystem::create_directory(folder);
    write_file(log_path, "{\"query\":{\"robot\":{\"model\":\"univ");
    {
        PlanLogger logger(folder);
        logger.configure(true);
        logger.log(record("whole"));
        // The fragment has no line end, so the count starts at 0. One line end closes the fragment
        // and another ends the new record, which makes 2.
        ASSERT_TRUE(wait_until([&] { return line_count(log_path) == 2; }));
    }
    auto const lines = lines_of(read_file(log_path));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(lines[1])["query"]["robot"]["name"], "whole");
}

TEST_F(PlanLoggerTest, RecordsOfTwoLoggersStayWholeLines) {
    std::filesystem::create_directory(folder);
    {
        PlanLogger first(folder);
        PlanLogger second(folder);
        first.configure(true);
        second.configure(true);
        for (int i = 0; i < 50; ++i) {
            first.log(record("first"));
            second.log(record("second"));
        }
        ASSERT_TRUE(wait_until([&] { return line_count(log_path) == 100; }));
    }
    // How the records of the two loggers alternate is left open. If two of them were mixed within
    // a line, parse would throw and fail the test.
    for (auto const& line : lines_of(read_file(log_path))) EXPECT_TRUE(nlohmann::json::parse(line).is_object());
}

}  // namespace
}  // namespace velkor::telemetry
