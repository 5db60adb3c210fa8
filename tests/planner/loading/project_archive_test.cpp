// Loading project archives: the same project as JSON and zipped, and the
// refusal of hostile archives without a file written outside the folder the
// archive is unpacked into.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "project_fixture.hpp"
#include "support/env_guard.hpp"
#include "support/error_of.hpp"
#include "support/temp_folder.hpp"
#include "velkor/convex.hpp"
#include "velkor/error.hpp"
#include "velkor/planner.hpp"
#include "velkor/telemetry/settings.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using velkor::Planner;
using velkor::VelkorLoadProjectError;
using velkor::testing::Entry;
using velkor::testing::expect_error;
using velkor::testing::project_entries;
using velkor::testing::TempFolder;
using velkor::testing::write_archive;

namespace {

// Gives each test a project on disk, a folder for archives and a temporary folder of its own.
// Tests build an archive from `files`, load it, and then look into `sandbox` for what the loader
// left there.
class ProjectArchive : public ::testing::Test {
protected:
    void SetUp() override { velkor::testing::write_project_files(files.path()); }

    // Loading the project file `archive` within `limits`.
    static std::function<void()> loading(fs::path archive, velkor::ProjectArchiveLimits limits = {}) {
        // Returns the load as a callable instead of running it, so that `expect_error` can run it
        // and check the error. The path and the limits are captured by value, so the callable does
        // not depend on the caller's variables.
        return [archive = std::move(archive), limits] { Planner::load_from_project_file(archive, limits); };
    }

    // The loader unpacks below the system's temporary folder: the test gives
    // it one of its own to watch.
    TempFolder sandbox;

    // Every path in the sandbox, so that a test sees any file an archive
    // leaves behind or plants; the velkor folder and the planner's telemetry
    // log are there by design.
    std::set<fs::path> temporary_files() const {
        // A set makes two listings comparable whatever order the directory is walked in.
        std::set<fs::path> paths;
        for (auto const& item : fs::recursive_directory_iterator(sandbox.path())) paths.insert(item.path());
        // Erasing takes out exactly this path. Anything below it except the log stays in the set,
        // so an unpacked folder that was left behind is still noticed.
        paths.erase(sandbox / "velkor");
        paths.erase(sandbox / "velkor" / "telemetry.log");
        return paths;
    }

    // Members are initialised in the order they are declared, and this one reads `sandbox.path()`,
    // so it has to stay below `sandbox`.
    velkor::testing::EnvGuard temporary{"TMPDIR", sandbox.path().string()};
    TempFolder files;     // the project's files
    TempFolder archives;  // the archives made from them
};

}  // namespace

TEST_F(ProjectArchive, LoadsLikeTheSameProjectAsJson) {
    json const project = velkor::testing::sample_project();
    fs::path const archive = archives / "cell.velkor-project";
    write_archive(archive, project_entries(files.path(), project));

    // The archive and the plain project come from the same JSON and the same files, so any
    // difference between the two planners is due to unpacking.
    auto const zipped = Planner::load_from_project_file(archive);
    auto const plain = Planner::load_from_json(project, files.path());
    velkor::testing::expect_equal_projects(*plain, *zipped);

    // The unpacked files stay: the robot built from the project's URDF
    // names its file, and reads back from what it writes.
    auto const rail = zipped->environment->get_robot("rail");
    json written;
    rail->to_json(written);
    auto const read = velkor::Robot::load_from_json(written, files.path());
    EXPECT_EQ(read->get_degrees_of_freedom(), rail->get_degrees_of_freedom());

    // A second load unpacks into a folder of its own again.
    auto const again = Planner::load_from_project_file(archive);
    velkor::testing::expect_equal_projects(*plain, *again);
}

TEST_F(ProjectArchive, RefusesHostileArchives) {
    json const project = velkor::testing::sample_project();
    std::vector<Entry> const good = project_entries(files.path(), project);
    fs::path const archive = archives / "hostile.velkor-project";
    std::string const where = "The project file at '" + archive.string() + "'";
    // The absolute name and the link both aim at this path. A climbing name may end up elsewhere:
    // from a folder below `sandbox / "velkor"`, one step up is still inside "velkor". The
    // comparison of the listings covers those places.
    fs::path const outside = sandbox / "velkor-planted.txt";

    json escaping = project;
    // Obstacle 1 is the convex "block", which names a mesh file. Here the entry names are all good
    // and the reference inside the project is what leaves the folder.
    escaping["environment"]["obstacles"][1]["file_path"] = "../" + archives.path().filename().string() + "/x.obj";
    std::vector<Entry> escaping_entries = good;
    // `project_entries` puts project.json first, so `front()` is the project document.
    escaping_entries.front().content = escaping.dump();

    // One entry more than the limit of 10000.
    std::vector<Entry> many(10001, Entry{});
    // The names must differ, because libzip refuses to add a second entry of the same name and
    // `write_archive` would fail before the loader is reached.
    for (std::size_t i = 0; i < many.size(); ++i) many[i].name = "e" + std::to_string(i);

    // An empty `message` means that the type of the error is checked and its text is not.
    struct Case {
        std::string what;
        std::vector<Entry> entries;
        std::string message;
    };
    // The inner climbing name 'a/../../' goes down one folder and up two, so it leaves although it
    // does not start with '..'. In the link case the second entry would be written through the
    // link if the first were unpacked as one.
    std::vector<Case> cases{
        {"climbing name", {{"project.json", "{}"}, {"../velkor-planted.txt", "x"}},
         where + " holds the entry '../velkor-planted.txt', which would leave its folder."},
        {"climbing inner name", {{"a/../../velkor-planted.txt", "x"}},
         where + " holds the entry 'a/../../velkor-planted.txt', which would leave its folder."},
        {"absolute name", {{outside.string(), "x"}},
         where + " holds the entry '" + outside.string() + "', which would leave its folder."},
        {"link entry", {{"meshes", outside.parent_path().string(), true}, {"meshes/velkor-planted.txt", "x"}},
         where + " holds the link 'meshes'; links are not unpacked."},
        {"too many entries", many, where + " has more than 10000 entries."},
        {"escaping file reference", escaping_entries,
         "The file reference '" + escaping["environment"]["obstacles"][1]["file_path"].get<std::string>() +
             "' leaves the project's folder."},
        {"no project", {{"readme.txt", "x"}}, ""},
    };
    for (auto& c : cases) {
        write_archive(archive, c.entries);
        // Taken after the archive is written and directly before the load, so a difference can
        // come from the load alone.
        auto const before = temporary_files();
        if (c.message.empty()) {
            EXPECT_THROW(Planner::load_from_project_file(archive), VelkorLoadProjectError) << c.what;
        } else {
            SCOPED_TRACE(c.what);
            expect_error(loading(archive), "project", c.message);
        }
        EXPECT_EQ(temporary_files(), before) << c.what << ": nothing is left or planted";
        EXPECT_FALSE(fs::exists(outside)) << c.what;
    }
}

TEST_F(ProjectArchive, CapsTheUnpackedSize) {
    fs::path const archive = archives / "big.velkor-project";
    // Each entry of 4000 bytes stays below the cap of 5000 and the two together exceed it, so the
    // test fails if the sizes are checked one by one and not summed.
    write_archive(archive, {{"project.json", std::string(4000, ' ')}, {"blob", std::string(4000, 'x')}});
    expect_error(loading(archive, {10, 5000}), "project",
                 "The project file at '" + archive.string() + "' unpacks to more than 5000 bytes.");
}

TEST_F(ProjectArchive, ReportsUnreadableArchives) {
    fs::path const missing = archives / "missing.velkor-project";
    expect_error(loading(missing), "project", "Could not find a project file at '" + missing.string() + "'.");
    fs::path const empty = archives / "empty.velkor-project";
    // The file has content but is no zip archive, and it gets the same message as a path where
    // nothing exists.
    velkor::testing::write_file(empty, "not a zip file");
    expect_error(loading(empty), "project", "Could not find a project file at '" + empty.string() + "'.");
}

TEST_F(ProjectArchive, ReportsAnUnusableTemporaryFolder) {
    fs::path const archive = archives / "cell.velkor-project";
    write_archive(archive, project_entries(files.path(), velkor::testing::sample_project()));
    fs::path const velkor_folder = sandbox / "velkor";
    std::string const named = "The temporary folder '" + velkor_folder.string() + "'";
    // The target of the link in the first case. It must stay empty, which shows that nothing was
    // unpacked through the link.
    TempFolder elsewhere;
    struct Case {
        std::string what;
        std::function<void()> prepare;
        fs::path temporary;  // the system's temporary folder
        std::string where;
    };
    // The first two cases block the "velkor" folder inside a usable temporary folder; the third
    // names a temporary folder that does not exist, so the message speaks of the system's folder
    // instead.
    std::vector<Case> const cases{
        {"a link", [&] { fs::create_directory_symlink(elsewhere.path(), velkor_folder); }, sandbox.path(), named},
        {"a plain file", [&] { velkor::testing::write_file(velkor_folder, "x"); }, sandbox.path(), named},
        {"no temporary folder at all", [] {}, sandbox / "missing", "The system's temporary folder"},
    };
    for (auto const& c : cases) {
        c.prepare();
        // Set for one round of the loop, over the value the fixture has set.
        velkor::testing::EnvGuard const temporary_folder{"TMPDIR", c.temporary.string()};
        SCOPED_TRACE(c.what);
        expect_error(loading(archive), "project",
                     c.where + " cannot hold the unpacked project file at '" + archive.string() + "'.");
        EXPECT_TRUE(fs::is_empty(elsewhere.path())) << c.what;
        // Clears the way for the next case. For a link this removes the link and not its target,
        // and it does nothing when the path does not exist, as in the last case.
        fs::remove(velkor_folder);
    }
}

TEST_F(ProjectArchive, ReplacesItsEarlierFolderOfTheSameName) {
    json const project = velkor::testing::sample_project();
    fs::path const archive = archives / "cell.velkor-project";
    write_archive(archive, project_entries(files.path(), project));
    fs::path const other = archives / "other.velkor-project";
    write_archive(other, project_entries(files.path(), project));
    // Folders of the same name that this process did not make stay.
    fs::create_directories(sandbox / "velkor" / "cell.foreign");

    // Unpacked folders are named after the archive's stem, a dot and a further part. `rfind(...,
    // 0) == 0` tests for that prefix, so "cell." does not match "other.". The foreign folder has
    // the prefix too and is taken out here; the end of the test checks it separately.
    auto const folders_of = [&](std::string const& stem) {
        std::set<fs::path> found;
        for (auto const& item : fs::directory_iterator(sandbox / "velkor")) {
            if (item.path().filename().string().rfind(stem + ".", 0) == 0) found.insert(item.path());
        }
        found.erase(sandbox / "velkor" / "cell.foreign");
        return found;
    };
    Planner::load_from_project_file(other);
    auto const other_folders = folders_of("other");
    for (int load = 0; load < 3; ++load) {
        auto const planner = Planner::load_from_project_file(archive);
        auto const folders = folders_of("cell");
        // Still one folder after the second and third load, so each load removed the one before
        // it. It is an ASSERT because the lines below read the first element.
        ASSERT_EQ(folders.size(), 1u) << "load " << load;
        // `base_path` is shared by the whole process and has to follow the newest folder, since
        // the earlier one is gone.
        EXPECT_EQ(velkor::Convex::base_path, *folders.begin());
        auto const rail = planner->environment->get_robot("rail");
        json written;
        rail->to_json(written);
        EXPECT_NO_THROW(velkor::Robot::load_from_json(written, *folders.begin())) << "load " << load;
    }
    auto const kept = folders_of("cell");

    // A failed load of the same name keeps the last good folder.
    TempFolder broken;
    // The same file name in another folder gives the same stem, "cell", and the empty project
    // makes the load fail.
    write_archive(broken / "cell.velkor-project", {{"project.json", "{}"}});
    EXPECT_THROW(Planner::load_from_project_file(broken / "cell.velkor-project"), VelkorLoadProjectError);
    EXPECT_EQ(folders_of("cell"), kept);
    EXPECT_EQ(folders_of("other"), other_folders);
    EXPECT_TRUE(fs::is_directory(sandbox / "velkor" / "cell.foreign"));
    // The static path would otherwise still name this test's folder when later tests in the same
    // process run.
    velkor::Convex::base_path.clear();
}
