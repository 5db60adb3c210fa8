/*
 * Checks the two calls that vet a folder for private files: prepare_private_folder, which may
 * create the folder, and usable_private_folder, which only judges one. Both run against real
 * folders, links and permission bits inside a TempFolder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include <velkor/private_folder.hpp>

#include "support/temp_folder.hpp"

using namespace velkor;
using namespace velkor::testing;
namespace fs = std::filesystem;

TEST(PrivateFolder, CreatedPrivateAndNeverThroughALink) {
    TempFolder folder;
    auto const created = folder / "velkor";
    EXPECT_TRUE(prepare_private_folder(created));
    EXPECT_TRUE(fs::is_directory(created));
    struct stat status {};
    ASSERT_EQ(::stat(created.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(prepare_private_folder(created));  // existing: kept as it is

    fs::create_symlink(created, folder / "link");
    EXPECT_FALSE(prepare_private_folder(folder / "link"));
    // With trailing slashes the system resolves a link to the folder behind it, so a link check
    // has to look at the path without them.
    EXPECT_FALSE(prepare_private_folder((folder / "link").string() + "//"));
    EXPECT_TRUE(prepare_private_folder(created.string() + "/"));
    write_file(folder / "file", "");
    EXPECT_FALSE(prepare_private_folder(folder / "file"));
    EXPECT_FALSE(prepare_private_folder(folder / "missing" / "velkor"));
    EXPECT_FALSE(fs::exists(folder / "missing"));
    EXPECT_FALSE(prepare_private_folder(""));
}

TEST(PrivateFolder, TheUploadProgramCreatesNothingAndRefusesFoldersOthersCanWrite) {
    TempFolder folder;
    auto const created = folder / "velkor";
    EXPECT_FALSE(usable_private_folder(created));
    EXPECT_FALSE(fs::exists(created));

    fs::create_directory(created);
    struct Row {
        fs::perms permissions;
        bool usable;
    };
    // All rows reuse one folder, and both calls must agree on it. Group read and execute (0750)
    // pass; group write (0720) or others write (0702) is refused.
    for (auto const& row : {Row{fs::perms::owner_all, true}, Row{fs::perms::owner_read | fs::perms::owner_exec, true},
                            Row{fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, true},
                            Row{fs::perms::owner_all | fs::perms::group_write, false},
                            Row{fs::perms::owner_all | fs::perms::others_write, false}}) {
        fs::permissions(created, row.permissions);
        EXPECT_EQ(usable_private_folder(created), row.usable) << static_cast<int>(row.permissions);
        EXPECT_EQ(prepare_private_folder(created), row.usable) << static_cast<int>(row.permissions);
    }
    // Back to 0700, so that the refusal below comes from the link and not from the last row's
    // mode.
    fs::permissions(created, fs::perms::owner_all);
    fs::create_symlink(created, folder / "link");
    EXPECT_FALSE(usable_private_folder(folder / "link"));
}
