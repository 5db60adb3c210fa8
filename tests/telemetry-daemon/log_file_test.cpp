#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <string>

#include <velkor/telemetry_daemon/log_file.hpp>

#include "support/temp_folder.hpp"

using namespace velkor::telemetry;
using namespace velkor::testing;
namespace fs = std::filesystem;

TEST(LogFile, ReadsOnlyARegularFileAtThePath) {
    TempFolder folder;
    auto const log = folder / "telemetry.log";
    EXPECT_FALSE(LogSnapshot::take(log).has_value());

    write_file(log, std::string("{}\n\0tail", 8));
    auto const contents = LogSnapshot::take(log);
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->text(), std::string("{}\n\0tail", 8));

    fs::create_directory(folder / "dir.log");
    EXPECT_FALSE(LogSnapshot::take(folder / "dir.log").has_value());
    fs::create_symlink(log, folder / "link.log");
    EXPECT_FALSE(LogSnapshot::take(folder / "link.log").has_value());
    ASSERT_EQ(::mkfifo((folder / "fifo.log").c_str(), 0600), 0);
    EXPECT_FALSE(LogSnapshot::take(folder / "fifo.log").has_value());
}

TEST(LogFile, RemovingTheUploadedPartKeepsLaterRecords) {
    TempFolder folder;
    auto const log = folder / "telemetry.log";
    write_file(log, "{\"a\":1}\n{\"b\":2}\n");
    auto const contents = LogSnapshot::take(log);
    ASSERT_TRUE(contents.has_value());

    append_file(log, "{\"c\":3}\n{\"d\"");
    EXPECT_TRUE(contents->remove_prefix(contents->text().size()));
    EXPECT_EQ(read_file(log), "{\"c\":3}\n{\"d\"");
    // The rest was written to a file of its own that took the log's name
    // (the log is whole at every instant); nothing else is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Appending goes on at the new end.
    append_file(log, ":4}\n");
    EXPECT_EQ(read_file(log), "{\"c\":3}\n{\"d\":4}\n");

    // All of it uploaded: the log is empty, and still the same file.
    auto const again = LogSnapshot::take(log);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->remove_prefix(again->text().size()));
    EXPECT_TRUE(fs::exists(log));
    EXPECT_EQ(fs::file_size(log), 0u);
}

TEST(LogFile, ALogReplacedSinceReadingIsLeftAlone) {
    TempFolder folder;
    auto const log = folder / "telemetry.log";
    write_file(log, "{\"a\":1}\n");
    auto const contents = LogSnapshot::take(log);
    ASSERT_TRUE(contents.has_value());

    fs::remove(log);
    write_file(log, "{\"new\":1}\n");
    EXPECT_FALSE(contents->remove_prefix(contents->text().size()));
    EXPECT_EQ(read_file(log), "{\"new\":1}\n");

    // Shorter than what was read: someone else emptied it; nothing to remove.
    auto const current = LogSnapshot::take(log);
    ASSERT_TRUE(current.has_value());
    write_file(log, "{}\n");
    EXPECT_FALSE(current->remove_prefix(current->text().size()));
    EXPECT_EQ(read_file(log), "{}\n");

    // Emptied and written anew beyond what was read: the new records stay.
    write_file(log, "{\"a\":1}\n");
    auto const emptied = LogSnapshot::take(log);
    ASSERT_TRUE(emptied.has_value());
    write_file(log, "{\"b\":2}\n{\"c\":3}\n");
    EXPECT_FALSE(emptied->remove_prefix(emptied->text().size()));
    EXPECT_EQ(read_file(log), "{\"b\":2}\n{\"c\":3}\n");

    // Gone, or a link now: untouched.
    fs::remove(log);
    EXPECT_FALSE(current->remove_prefix(1));
    write_file(folder / "other", "{\"other\":1}\n");
    fs::create_symlink(folder / "other", log);
    EXPECT_FALSE(current->remove_prefix(1));
    EXPECT_EQ(read_file(folder / "other"), "{\"other\":1}\n");
}

TEST(LogFile, DiscardRemovesWhatIsAtThePathOnly) {
    TempFolder folder;
    write_file(folder / "target", "keep");
    fs::create_symlink(folder / "target", folder / "telemetry.log");
    discard_log(folder / "telemetry.log");
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "telemetry.log")));
    EXPECT_EQ(read_file(folder / "target"), "keep");
    discard_log(folder / "telemetry.log");  // nothing there: no error
    fs::create_directory(folder / "telemetry.log");
    discard_log(folder / "telemetry.log");  // a directory is not deleted
    EXPECT_TRUE(fs::is_directory(folder / "telemetry.log"));
}
