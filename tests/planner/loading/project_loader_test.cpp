// Loading projects held as JSON: the scene, the motions and their robots, and
// the refusals of broken or hostile projects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <variant>

#include "change_case.hpp"
#include "project_fixture.hpp"
#include "support/scenes/large_project.hpp"
#include "support/error_of.hpp"
#include "support/temp_folder.hpp"
#include "support/trajectory_validity.hpp"
#include "velkor/convex.hpp"
#include "velkor/error.hpp"
#include "velkor/loading/uid.hpp"
#include "velkor/motions/motion.hpp"
#include "velkor/planner.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using velkor::Motion;
using velkor::Planner;
using velkor::VelkorLoadProjectError;
using velkor::testing::expect_error;
using velkor::testing::TempFolder;

namespace {

class ProjectLoading : public ::testing::Test {
protected:
    void SetUp() override { velkor::testing::write_project_files(folder.path()); }

    // Loading `project` with its files in the fixture's folder, or in `base_path`.
    std::function<void()> loading(json project) { return loading(std::move(project), folder.path()); }
    static std::function<void()> loading(json project, fs::path base_path) {
        return [project = std::move(project), base_path = std::move(base_path)] {
            Planner::load_from_json(project, base_path);
        };
    }

    TempFolder folder;
};

json& motion_named(json& project, std::string const& name) {
    for (auto& m : project["environment"]["motions"]) {
        if (m.value("name", "") == name) return m;
    }
    throw std::runtime_error("no motion " + name);
}

}  // namespace

TEST_F(ProjectLoading, BuildsTheSceneAndTheMotions) {
    auto const planner = Planner::load_from_json(velkor::testing::sample_project(), folder.path());
    EXPECT_EQ(planner->name, "cell");
    EXPECT_DOUBLE_EQ(planner->delta_time, 0.004);
    EXPECT_EQ(planner->environment->robots.size(), 2u);
    EXPECT_EQ(planner->environment->get_obstacles().size(), 2u);
    EXPECT_EQ(planner->environment->waypoints.size(), 3u);
    ASSERT_EQ(planner->motions.size(), 3u);

    auto const ur = planner->environment->get_robot("ur");
    auto const& to_pick = std::get<Motion>(planner->motions.at("to-pick"));
    EXPECT_EQ(to_pick.robot, ur) << "a motion naming its robot shares the environment's robot";
    EXPECT_EQ(to_pick.shared_robot, ur);
    EXPECT_EQ(to_pick.waypoints.size(), 1u);
    auto const& slow = std::get<Motion>(planner->motions.at("slow"));
    ASSERT_NE(slow.robot, nullptr);
    EXPECT_NE(slow.robot, ur) << "a custom robot is a private copy";
    EXPECT_EQ(slow.shared_robot, ur) << "the collision world keeps the environment's robot";
    EXPECT_EQ(slow.robot->get_max_velocity(), std::vector<double>(6, 0.5));
    EXPECT_NE(ur->get_max_velocity(), std::vector<double>(6, 0.5));
    EXPECT_EQ(std::get<Motion>(planner->motions.at("free")).robot, nullptr);

    auto const trajectory = planner->plan("to-pick");
    ASSERT_TRUE(trajectory.has_value());
    std::vector<double> const home{0.0, -1.2, 1.1, -1.0, -1.5, 0.0};
    std::vector<double> pick = home;
    pick[0] = 0.8;
    EXPECT_EQ(velkor::testing::check_trajectory_validity(*trajectory, *planner->environment, ur, home, pick,
                                                         planner->delta_time),
              std::vector<std::string>{});
}

TEST_F(ProjectLoading, RefusesBrokenProjects) {
    std::vector<velkor::testing::ChangeCase> const cases{
        {"no environment", [](json& p) { p.erase("environment"); }, "There is no environment defined in the project."},
        {"no robots", [](json& p) { p["environment"]["robots"] = json::array(); },
         "There is no robot inside the environment."},
        {"missing motions", [](json& p) { p["environment"].erase("motions"); },
         "Missing key 'motions' in the project's environment."},
        {"unknown waypoint", [](json& p) { motion_named(p, "to-pick")["goal"] = "w-gone"; },
         "For motion 'to-pick', could not find a waypoint with uid 'w-gone'."},
        {"unknown waypoint of a nameless motion",
         [](json& p) {
             motion_named(p, "free").erase("name");
             p["environment"]["motions"][2]["waypoints"] = {"w-nowhere"};
         },
         "For motion '?', could not find a waypoint with uid 'w-nowhere'."},
        {"waypoints given as one uid", [](json& p) { motion_named(p, "to-pick")["waypoints"] = "w-via"; },
         "For motion 'to-pick', the key 'waypoints' must be a list of waypoint uids."},
        {"waypoints given as an object",
         [](json& p) {
             motion_named(p, "to-pick")["waypoints"] = {{"a", "w-via"}};
         },
         "For motion 'to-pick', the key 'waypoints' must be a list of waypoint uids."},
        {"unknown robot", [](json& p) { motion_named(p, "to-pick")["robot"] = "r-gone"; },
         "For motion 'to-pick', could not find a robot with uid 'r-gone'."},
        {"robot element without a name",
         [](json& p) {
             p["environment"]["robots"].push_back({{"uid", "r-anon"}, {"model", "universal_ur5e"}});
             motion_named(p, "to-pick")["robot"] = "r-anon";
         },
         "For motion 'to-pick', the robot with uid 'r-anon' is not part of the environment."},
        {"robot dropped for a name another robot has",
         [](json& p) {
             p["environment"]["robots"].push_back({{"uid", "r-twin"}, {"name", "ur"}, {"model", "universal_ur10"}});
             motion_named(p, "to-pick")["robot"] = "r-twin";
         },
         "For motion 'to-pick', the robot with uid 'r-twin' is not part of the environment."},
        {"custom robot settings given as a name", [](json& p) { motion_named(p, "slow")["custom_robot"] = "fast"; },
         "For motion 'slow', the key 'custom_robot' must be an object of robot settings."},
        {"custom robot settings given as a list",
         [](json& p) { motion_named(p, "slow")["custom_robot"] = json::array({0.5}); },
         "For motion 'slow', the key 'custom_robot' must be an object of robot settings."},
        {"custom robot of a robot dropped for its name",
         [](json& p) {
             p["environment"]["robots"].push_back({{"uid", "r-twin"}, {"name", "ur"}, {"model", "universal_ur10"}});
             motion_named(p, "slow")["robot"] = "r-twin";
         },
         "For motion 'slow', the robot with uid 'r-twin' is not part of the environment."},
    };
    for (auto const& c : cases) {
        json project = velkor::testing::sample_project();
        c.change(project);
        SCOPED_TRACE(c.what);
        expect_error(loading(project), "project", c.message);
    }
}

// The safety margin is kept as a float: a number beyond its range is refused
// as no finite margin, never narrowed (which is undefined).
TEST_F(ProjectLoading, RefusesASafetyMarginBeyondTheRangeOfAFloat) {
    for (double const margin : {1e300, -1e300, 3.5e38}) {
        json project = velkor::testing::sample_project();
        project["environment"]["security_margin"] = margin;
        try {
            Planner::load_from_json(project, folder.path());
            ADD_FAILURE() << margin;
        } catch (velkor::VelkorError const& error) {
            EXPECT_EQ(error.message, "The safety margin of the environment must be a finite number.") << margin;
        }
    }
}

TEST_F(ProjectLoading, FileReferencesStayInsideTheProjectFolder) {
    TempFolder outside;
    velkor::testing::write_project_files(outside.path());
    fs::create_directory_symlink(outside.path() / "meshes", folder / "linked");
    std::vector<std::string> const escaping{(outside.path() / "meshes/cube.obj").string(), "../cube.obj",
                                            "meshes/../../cube.obj", "linked/cube.obj"};
    for (auto const& reference : escaping) {
        json project = velkor::testing::sample_project();
        project["environment"]["obstacles"][1]["file_path"] = reference;
        expect_error(loading(project), "project",
                     "The file reference '" + reference + "' leaves the project's folder.");
        project = velkor::testing::sample_project();
        project["environment"]["robots"][1]["file_path"] = reference;
        expect_error(loading(project), "project",
                     "The file reference '" + reference + "' leaves the project's folder.");
    }
    json project = velkor::testing::sample_project();
    project["environment"]["obstacles"][1]["file_path"] = "meshes/./../meshes/cube.obj";
    EXPECT_NO_THROW(Planner::load_from_json(project, folder.path())) << "a detour that stays inside is fine";

    // The collision meshes the custom robot's URDF names, relative to it.
    std::string const urdf = velkor::testing::read_file(folder / "robots/arm.urdf");
    std::string const named = "meshes/wedge.stl";
    ASSERT_NE(urdf.find(named), std::string::npos);
    for (auto const& mesh : {(outside.path() / "meshes/cube.obj").string(), std::string("../../cube.obj"),
                             std::string("../../linked/cube.obj")}) {
        std::string changed = urdf;
        changed.replace(changed.find(named), named.size(), mesh);
        velkor::testing::write_file(folder / "robots/arm.urdf", changed);
        SCOPED_TRACE(mesh);
        expect_error(loading(velkor::testing::sample_project()), "project",
                     "The file reference '" + (fs::path("robots") / mesh).string() + "' leaves the project's folder.");
    }
    velkor::testing::write_file(folder / "robots/arm.urdf", urdf);
}

TEST_F(ProjectLoading, AcceptsReferencesThatLieInsideTheProjectFolder) {
    // Absolute paths into the folder, as a custom robot written without a
    // mesh base path names its file.
    json absolute = velkor::testing::sample_project();
    absolute["environment"]["obstacles"][1]["file_path"] = (folder / "meshes/cube.obj").string();
    absolute["environment"]["robots"][1]["file_path"] = (folder / "robots/arm.urdf").string();
    EXPECT_NO_THROW(Planner::load_from_json(absolute, folder.path()));

    // An empty base path is the current working directory.
    auto const cwd = fs::current_path();
    fs::current_path(folder.path());
    for (auto const& project : {velkor::testing::sample_project(), absolute}) {
        EXPECT_NO_THROW(Planner::load_from_json(project, "")) << project["environment"]["robots"][1]["file_path"];
    }
    json escaping = velkor::testing::sample_project();
    escaping["environment"]["obstacles"][1]["file_path"] = "../cube.obj";
    expect_error(loading(escaping, ""), "project", "The file reference '../cube.obj' leaves the project's folder.");
    fs::current_path(cwd);
    velkor::Convex::base_path.clear();
}

TEST_F(ProjectLoading, KeepsTheProjectFolderAsMeshBasePath) {
    fs::path const before = "/somewhere/else";
    velkor::Convex::base_path = before;
    json broken = velkor::testing::sample_project();
    broken["environment"]["obstacles"][1]["file_path"] = "meshes/missing.obj";
    EXPECT_THROW(Planner::load_from_json(broken, folder.path()), velkor::VelkorError);
    EXPECT_EQ(velkor::Convex::base_path, before) << "a failed load leaves the base path as it was";

    auto const planner = Planner::load_from_json(velkor::testing::sample_project(), folder.path());
    EXPECT_EQ(velkor::Convex::base_path, folder.path());
    // The mesh obstacle names its file relative to the project's folder and
    // reads back from its JSON wherever the process runs.
    auto const block = planner->environment->get_obstacle("block");
    json written;
    to_json(written, *block);
    auto const cwd = fs::current_path();
    fs::current_path(fs::path("/"));
    EXPECT_NO_THROW(written.get<velkor::Obstacle>()) << written.dump();
    fs::current_path(cwd);
    velkor::Convex::base_path.clear();
}

TEST_F(ProjectLoading, ReadsProjectFiles) {
    velkor::testing::write_file(folder / "project.json", velkor::testing::sample_project().dump());
    auto const from_file = Planner::load_from_json_file(folder / "project.json", folder.path());
    auto const from_json = Planner::load_from_json(velkor::testing::sample_project(), folder.path());
    velkor::testing::expect_equal_projects(*from_json, *from_file);

    try {
        Planner::load_from_json_file(folder / "none.json", folder.path());
        ADD_FAILURE();
    } catch (VelkorLoadProjectError const& error) {
        EXPECT_EQ(error.message,
                  "Could not open the uncompressed project file at '" + (folder / "none.json").string() + "'.");
    }
    try {
        Planner::load_from_json_file(folder.path(), folder.path());  // a folder is no file to read
        ADD_FAILURE();
    } catch (VelkorLoadProjectError const& error) {
        EXPECT_EQ(error.message, "Could not open the uncompressed project file at '" + folder.path().string() + "'.");
    }

    // A project file nested far beyond any real project is refused while it is parsed.
    velkor::testing::write_file(folder / "deep.json",
                                           std::string(100000, '[') + std::string(100000, ']'));
    try {
        Planner::load_from_json_file(folder / "deep.json", folder.path());
        ADD_FAILURE();
    } catch (VelkorLoadProjectError const& error) {
        EXPECT_NE(error.message.find("nested deeper than the limit"), std::string::npos) << error.message;
    }
}

TEST(ProjectUid, FindsTheFirstElementWithTheUid) {
    json const elements = json::parse(R"([{"uid": 7, "n": 0}, {"n": 1}, {"uid": "7", "n": 2}, {"uid": "7", "n": 3}])");
    EXPECT_EQ(velkor::get_by_uid("7", elements).at("n"), 2) << "a number uid never equals a string";
    try {
        velkor::get_by_uid("8", elements);
        ADD_FAILURE();
    } catch (velkor::VelkorMissingUUIDError const& error) {
        EXPECT_EQ(error.uid, "8");
        EXPECT_STREQ(error.what(), "8");
    }
    EXPECT_THROW(velkor::get_by_uid("7", json()), velkor::VelkorMissingUUIDError);
}

TEST(ProjectUid, AnIndexFindsWhatGetByUidFinds) {
    json const elements = json::parse(R"([{"uid": 7, "n": 0}, {"n": 1}, {"uid": "7", "n": 2}, {"uid": "7", "n": 3},
                                          "w", {"uid": "9", "n": 4}])");
    velkor::UidIndex const index(elements);
    for (auto const* uid : {"7", "9"}) EXPECT_EQ(index.at(uid), velkor::get_by_uid(uid, elements)) << uid;
    EXPECT_EQ(&index.at("9"), &elements[5]) << "the element itself, not a copy";
    try {
        index.at("8");
        ADD_FAILURE();
    } catch (velkor::VelkorMissingUUIDError const& error) {
        EXPECT_EQ(error.uid, "8");
        EXPECT_STREQ(error.what(), "8");
    }
    // An object's members count as its elements, in key order; null has none.
    json const members = json::parse(R"({"b": {"uid": "x", "n": 1}, "a": {"uid": "x", "n": 0}})");
    EXPECT_EQ(velkor::UidIndex(members).at("x").at("n"), 0);
    EXPECT_THROW(velkor::UidIndex(json()).at("7"), velkor::VelkorMissingUUIDError);
}

// Each motion finds its start and goal among all waypoints: a large project
// loads whole, every motion with the waypoints it names.
TEST_F(ProjectLoading, LoadsAProjectOfManyWaypointsAndMotions) {
    std::size_t const count = 20000;
    json const project = velkor::scenes::large_project(count);
    auto const planner = Planner::load_from_json(project, folder.path());
    EXPECT_EQ(planner->environment->waypoints.size(), count);
    ASSERT_EQ(planner->motions.size(), count);
    auto const ur = planner->environment->get_robot("ur");
    for (std::size_t const i : {std::size_t{0}, std::size_t{1}, count / 2, count - 1}) {
        SCOPED_TRACE(i);
        auto const& motion = std::get<Motion>(planner->motions.at("m" + std::to_string(i)));
        EXPECT_EQ(motion.robot, ur);
        auto const* start = std::get_if<velkor::Waypoint>(&motion.start);
        auto const* goal = std::get_if<velkor::Waypoint>(&motion.goal);
        ASSERT_TRUE(start && goal);
        EXPECT_EQ(start->position[0], velkor::scenes::large_project_joint(i));
        EXPECT_EQ(goal->position[0], velkor::scenes::large_project_joint(count - 1 - i));
    }
}
