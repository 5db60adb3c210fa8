/*
 * Provides the sample project, its files and the zip archives for the project loading tests.
 * `write_project_files` has to fill a folder first; `project_entries` then reads that folder and
 * joins its files with the project's JSON, and `write_archive` zips the resulting entries. The
 * paths in `sample_project` are relative to that folder, so the JSON and the copied files must be
 * changed together. `expect_equal_projects` compares two loaded planners, mostly through the JSON
 * they write.
 */
#include "project_fixture.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <variant>

#include "support/temp_folder.hpp"

#include "velkor/frame.hpp"
#include "velkor/motions/motion.hpp"

namespace velkor::testing {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// `offset` sets the first joint and the other five are fixed, so home, via and pick lie at 0.0,
// 0.4 and 0.8 on one line. Motions refer to the `uid`, not to the name.
json joint_waypoint(std::string const& uid, std::string const& name, double offset) {
    std::vector<double> position{offset, -1.2, 1.1, -1.0, -1.5, 0.0};
    return {{"uid", uid},         {"name", name},
            {"type", "waypoint"}, {"space", "joint"},
            {"position", position}, {"velocity", std::vector<double>(6, 0.0)},
            {"acceleration", std::vector<double>(6, 0.0)}};
}

}  // namespace

json sample_project() {
    json robots = json::array();
    robots.push_back({{"uid", "r-ur"}, {"name", "ur"}, {"model", "universal_ur5e"}});
    robots.push_back({{"uid", "r-rail"},
                      {"name", "rail"},
                      {"model", "custom"},
                      {"file_path", "robots/arm.urdf"},
                      {"base", Frame::y(3.0)},
                      {"base_link_name", "base_link"},
                      {"end_link_names", {"flange"}}});
    json obstacles = json::array();
    obstacles.push_back({{"name", "table"}, {"type", "box"}, {"x", 1.0}, {"y", 1.0}, {"z", 0.05},
                         {"origin", Frame::z(-0.5)}});
    // The archive tests change this obstacle by its index, 1, so it has to stay second.
    obstacles.push_back({{"name", "block"}, {"type", "convex"}, {"file_path", "meshes/cube.obj"},
                         {"origin", Frame::x(2.0)}});
    json waypoints = json::array({joint_waypoint("w-home", "home", 0.0), joint_waypoint("w-pick", "pick", 0.8),
                                  joint_waypoint("w-via", "via", 0.4)});
    json motions = json::array();
    motions.push_back({{"name", "to-pick"}, {"robot", "r-ur"}, {"start", "w-home"}, {"goal", "w-pick"},
                       {"waypoints", {"w-via"}}});
    motions.push_back({{"name", "slow"}, {"robot", "r-ur"}, {"start", "w-pick"}, {"goal", "w-home"},
                       {"custom_robot", {{"max_velocity", std::vector<double>(6, 0.5)}}}});
    // This motion names no robot, unlike the two above.
    motions.push_back({{"name", "free"}, {"start", "w-home"}, {"goal", "w-via"}});
    return {{"name", "cell"},
            {"environment",
             {{"security_margin", 0.01},
              {"delta_time", 0.004},
              {"robots", robots},
              {"obstacles", obstacles},
              {"waypoints", waypoints},
              {"motions", motions}}}};
}

void write_project_files(fs::path const& folder) {
    fs::path const fixtures = fs::path(VELKOR_SOURCE_DIR) / "tests/robots/urdf";
    fs::create_directories(folder / "robots/meshes");
    fs::create_directories(folder / "meshes");
    // `copy_file` throws if the target exists, so the folder must not have been filled before.
    fs::copy_file(fixtures / "arm.urdf", folder / "robots/arm.urdf");
    for (auto const* mesh : {"cube.obj", "wedge.stl"}) {
        fs::copy_file(fixtures / "meshes" / mesh, folder / "robots/meshes" / mesh);
    }
    // A second copy of the cube, for the obstacle "block"; the one below "robots" lies next to the
    // URDF.
    fs::copy_file(fixtures / "meshes/cube.obj", folder / "meshes/cube.obj");
}

void expect_equal_projects(Planner const& expected, Planner const& actual) {
    EXPECT_EQ(expected.name, actual.name);
    EXPECT_EQ(expected.delta_time, actual.delta_time);
    // With equal counts, finding every expected name on the other side also rules out extra robots
    // there.
    ASSERT_EQ(expected.environment->robots.size(), actual.environment->robots.size());
    for (auto const& [name, robot] : expected.environment->robots) {
        json a, b;
        robot->to_json(a);
        actual.environment->get_robot(name)->to_json(b);
        if (a.contains("file_path")) a.erase("file_path");  // stored relative to the folder loaded from
        if (b.contains("file_path")) b.erase("file_path");
        EXPECT_EQ(a, b) << name;
    }
    auto obstacles = [](Planner const& planner) {
        json j = planner.environment->obstacles_to_json();
        return j.dump();
    };
    EXPECT_EQ(obstacles(expected), obstacles(actual));
    EXPECT_EQ(json(expected.environment->get_waypoints()), json(actual.environment->get_waypoints()));
    ASSERT_EQ(expected.motions.size(), actual.motions.size());
    for (auto const& [name, any] : expected.motions) {
        // `std::get` throws if the entry holds another kind of motion, which ends the test.
        auto const& a = std::get<Motion>(any);
        auto const& b = std::get<Motion>(actual.motions.at(name));
        EXPECT_FALSE(a != b) << name;
        EXPECT_EQ(json(a.waypoints), json(b.waypoints)) << name;
        // Both must have a robot or both must have none; otherwise the block below would
        // dereference a null pointer.
        ASSERT_EQ(a.robot == nullptr, b.robot == nullptr) << name;
        if (a.robot) {
            json ra, rb;
            a.robot->to_json(ra);
            b.robot->to_json(rb);
            EXPECT_EQ(ra, rb) << name;
        }
    }
}

// Entry names go into the archive as given, including '..' and absolute paths, which the tests of
// hostile archives need. An existing file at the path is replaced.
void write_archive(fs::path const& file, std::vector<Entry> const& entries) {
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (auto const& entry : entries) {
        // The final 0 leaves the buffer with the caller. libzip reads it when the archive is
        // closed, so `entries` must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        ASSERT_NE(source, nullptr);
        zip_int64_t const index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
        if (entry.link) {
            // Unix archives keep the file mode in the upper 16 bits: a link with mode 0777 is
            // 0xA1FF, stored as 0xA1FF0000. The entry's content is then the link's target.
            zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
        }
    }
    // The file is written at this point, so errors in the contents or the path may first show
    // here.
    ASSERT_EQ(zip_close(archive), 0);
}

std::vector<Entry> project_entries(fs::path const& folder, json const& project) {
    // project.json comes first, and callers rely on that to replace it. The folder must not hold a
    // file of that name at its top, or the archive would get the name twice.
    std::vector<Entry> entries{{"project.json", project.dump()}};
    for (auto const& item : fs::recursive_directory_iterator(folder)) {
        // Folders get no entry of their own; they appear only in names such as "robots/arm.urdf".
        if (!item.is_regular_file()) continue;
        entries.push_back({item.path().lexically_relative(folder).string(),
                           velkor::testing::read_file(item.path())});
    }
    return entries;
}

}  // namespace velkor::testing
