/*
 * Checks how JSON descriptions become robot objects, how those objects are written back, and which
 * error each malformed description raises. Descriptions are built in memory around one small URDF
 * fixture arm, loaded through `Robot::load_from_json`, and then either inspected or matched
 * against an error category and message. The round-trip tests alter a loaded robot, write it with
 * `to_json`, load the result and compare the two robots. Two tests also change process-wide state,
 * the base path in `Convex` and the working folder, and put it back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>
#include <velkor/convex.hpp>
#include <velkor/custom_robot/custom_robot.hpp>
#include <velkor/error.hpp>
#include <velkor/robots/dual_arm.hpp>
#include <velkor/robots/robot.hpp>
#include <velkor/robots/robot_arm.hpp>

#include "support/error_of.hpp"

using nlohmann::json;
using velkor::Frame;
using velkor::Robot;
using velkor::RobotArm;
using velkor::VelkorLoadProjectError;
using velkor::robots::CustomRobot;
using velkor::robots::DualArm;
using velkor::testing::error_of;
using velkor::testing::expect_error;
namespace fs = std::filesystem;

namespace {

fs::path const fixture_folder = fs::path(VELKOR_SOURCE_DIR) / "tests/robots/urdf";

// A custom robot description of the fixture arm, relative to its folder.
json custom(std::string const& name = "rail") {
    // Braces holding only pairs that start with a string become a JSON object, while the inner
    // `{"flange"}` becomes an array of one string, the form the reader demands for
    // `end_link_names`.
    return {{"model", "custom"}, {"name", name}, {"file_path", "arm.urdf"}, {"base_link_name", "base_link"},
            {"end_link_names", {"flange"}}};
}

// Loading `j` as a robot description whose files lie in `base`.
std::function<void()> loading(json j, fs::path base = fixture_folder) {
    // The closure owns its copies of the description and folder, and nothing is loaded until it is
    // called, so the error is thrown inside `expect_error` and not while the arguments are built.
    return [j = std::move(j), base = std::move(base)] { Robot::load_from_json(j, base); };
}

}  // namespace

TEST(RobotFactory, UnknownModels) {
    // "custom" and "dual_arm" are refused here although `load_from_json` accepts them, so a bare
    // key is not enough for these two. "Universal_UR5e" shows that case matters: the lower-case
    // spelling is a known model further down.
    for (std::string const key : {"nope", "Universal_UR5e", "custom", "dual_arm", ""}) {
        SCOPED_TRACE(key);
        expect_error([&] { RobotArm::from_model(key); }, "project", "Unknown robot model '" + key + "'.");
    }
    EXPECT_THROW(Robot::from_model("nope"), VelkorLoadProjectError);
    expect_error(loading(json{{"model", "nope"}}), "project", "Unknown robot model 'nope'.");
    expect_error(loading(json{{"name", "nameless"}}), "project", "Unknown robot model 'unknown'.");
    expect_error(loading(json{{"model", 7}}), "project", "The key 'model' of a robot description must be a string.");
    expect_error(loading(json::array({1, 2})), "project", "A robot description must be a JSON object.");
}

TEST(RobotFactory, DualArmNeedsTwoChildren) {
    // Only an array of exactly two entries counts as a pair: the cases have no children, one,
    // three, and finally two children held in an object under the keys "a" and "b", which is
    // refused despite the right count.
    for (auto const& j : std::vector<json>{
             {{"model", "dual_arm"}},
             {{"model", "dual_arm"}, {"children", json::array({custom()})}},
             {{"model", "dual_arm"}, {"children", json::array({custom(), custom(), custom()})}},
             {{"model", "dual_arm"}, {"children", {{"a", custom()}, {"b", custom()}}}},
         }) {
        expect_error(loading(j), "project", "The dual arm robot does not have two child robots.");
    }
    // A child without a model is an unknown model.
    expect_error(loading(json{{"model", "dual_arm"}, {"children", json::array({json::object(), custom()})}}), "project",
                 "Unknown robot model 'unknown'.");
}

TEST(RobotFactory, KeysThatTheReaderRefusesAreLoadErrors) {
    // The left child gives one joint value for an arm that has seven. The wrapped `json::array`
    // calls keep the children an array whatever their content.
    json dual_arm{{"model", "dual_arm"}, {"children", json::array({{{"model", "franka_panda"}, {"joint_position", {0}}},
                                                                   {{"model", "franka_panda"}}})}};
    json custom_robot = custom();
    custom_robot["origin"] = {1, 2, 3};
    expect_error(loading(json{{"model", "universal_ur5e"}, {"name", "arm"}, {"max_velocity", "fast"}}), "project",
                 "The key 'max_velocity' of robot 'arm' must be an array of 6 numbers.");
    // The message already carries the "(Left)" suffix, so the joint values of a child are read
    // after the arms have been paired and renamed.
    expect_error(loading(dual_arm), "project",
                 "The key 'joint_position' of robot 'FrankaPanda (Left)' holds 1 values, but the "
                 "robot has 7 degrees of freedom.");
    expect_error(loading(custom_robot), "project",
                 "The key 'origin' of robot 'rail' must be a frame (an array of 16 numbers).");
    // A value of the wrong JSON type in an obstacle is a load error naming the key.
    expect_error(loading(json{{"model", "universal_ur5e"}, {"name", "arm"},
                              {"item_obstacle", {{"name", "b"}, {"type", 1}}}}),
                 "project",
                 "The key 'item_obstacle' of robot 'arm' is not a valid obstacle: "
                 "[json.exception.type_error.302] type must be string, but is number");
    // The obstacle reader's own errors keep their category.
    json const identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Every value here has the right JSON type, so the description gets past the type checks and
    // fails in the obstacle reader. Only the category is compared, which leaves the wording free
    // to change. No file is needed, hence the empty folder.
    EXPECT_EQ(error_of(loading(json{{"model", "universal_ur5e"},
                                    {"item_obstacle",
                                     {{"name", "b"}, {"type", "sphere"}, {"radius", -1}, {"origin", identity}}}},
                               ""))
                  .category,
              "obstacle");
}

TEST(RobotFactory, CustomRobotFromItsDescription) {
    // The loader returns a pointer to the base class; the cast gives null for any other kind of
    // robot, and the assertion then ends the test before the pointer is used.
    auto const robot = std::dynamic_pointer_cast<CustomRobot>(Robot::load_from_json(custom(), fixture_folder));
    ASSERT_TRUE(robot);
    EXPECT_EQ(robot->name, "rail");
    EXPECT_EQ(robot->degrees_of_freedom, 7u);
    ASSERT_TRUE(robot->urdf_source);
    EXPECT_EQ(robot->urdf_source->file_path, fixture_folder / "arm.urdf");

    // An absolute path stands alone; only the first end link counts; the base link defaults to "base_link".
    json absolute = custom();
    absolute["file_path"] = (fixture_folder / "arm.urdf").string();
    absolute.erase("base_link_name");
    absolute["end_link_names"] = {"link_2", "flange"};
    // The folder passed here plays no part because the file path is absolute. The chain stops at
    // "link_2" with 3 joints; had the later "flange" entry been used, the count would differ.
    auto const short_robot = std::dynamic_pointer_cast<CustomRobot>(Robot::load_from_json(absolute, "/nowhere"));
    ASSERT_TRUE(short_robot);
    EXPECT_EQ(short_robot->number_joints, 3u);

    json defaults = custom();
    defaults.erase("end_link_names");
    // Leaving the key out is allowed and still yields a chain, here of 6 joints, while an empty
    // array below is an error. The two cases must not be merged.
    EXPECT_EQ(std::dynamic_pointer_cast<CustomRobot>(Robot::load_from_json(defaults, fixture_folder))->number_joints, 6u);

    json empty = custom();
    empty["end_link_names"] = json::array();
    expect_error(loading(empty), "project", "End link names for custom robot are empty.");
    json wrong = custom();
    wrong["end_link_names"] = "flange";
    expect_error(loading(wrong), "project", "The key 'end_link_names' of a custom robot must be an array of strings.");
    json no_file = custom();
    no_file.erase("file_path");
    expect_error(loading(no_file), "project", "The custom robot description has no 'file_path'.");
    // Only the common base class is checked, so the kind of error raised for a missing URDF file
    // is left open.
    EXPECT_THROW(Robot::load_from_json(custom(), "/nowhere"), velkor::VelkorError);

    // Children count only on a linear axis.
    json ignored = custom();
    // The child names an unknown model on purpose: if it were read, loading would throw. A null
    // `child` without an exception therefore shows it was skipped, and adding the "linear_axis"
    // type below makes the same child fail.
    ignored["children"] = json::array({json{{"model", "nope"}}});
    EXPECT_FALSE(std::dynamic_pointer_cast<CustomRobot>(Robot::load_from_json(ignored, fixture_folder))->child);
    json carried = ignored;
    carried["type"] = "linear_axis";
    expect_error(loading(carried), "project", "Unknown robot model 'nope'.");
}

TEST(RobotFactory, CustomRobotRoundTrip) {
    json description = custom("axis");
    description["type"] = "linear_axis";
    description["children"] = json::array({custom("carried")});
    auto const robot = std::dynamic_pointer_cast<CustomRobot>(Robot::load_from_json(description, fixture_folder));
    ASSERT_TRUE(robot && robot->child);
    // The method counts the carried robot too, 7 + 7 = 14, unlike the field `degrees_of_freedom`,
    // which is 7 for the fixture arm alone.
    EXPECT_EQ(robot->get_degrees_of_freedom(), 14u);
    // The values set from here on differ from those of a freshly loaded robot, on the axis and on
    // its child, so a key that is lost in writing or reading shows up in the comparisons.
    robot->set_base(Frame::from_euler(1, 2, 0, 0, 0, 0.5), Frame());
    robot->flange_to_tcp = Frame::z(0.1);
    robot->joint_position[1] = 0.4;
    robot->max_velocity[2] = 1.5;
    robot->child->joint_position[2] = -0.3;
    robot->child->flange_to_tcp = Frame::z(0.2);

    for (fs::path const base : {fs::path(), fixture_folder.parent_path()}) {
        // `to_json` writes the file path relative to this global, so it must be set before
        // writing. With the parent of the fixture folder as base, the path comes out as
        // "urdf/arm.urdf".
        velkor::Convex::base_path = base;
        json written;
        robot->to_json(written);
        EXPECT_EQ(written.at("model"), "custom");
        EXPECT_EQ(written.at("type"), "linear_axis");
        if (!base.empty()) EXPECT_EQ(written.at("file_path"), "urdf/arm.urdf");

        // Going through text and back makes sure that the numbers survive printing, not just a
        // copy in memory. The folder must match the base used for writing; for an empty base the
        // root serves.
        auto const copy = std::dynamic_pointer_cast<CustomRobot>(
            Robot::load_from_json(json::parse(written.dump()), base.empty() ? fs::path("/") : base));
        ASSERT_TRUE(copy && copy->child);
        EXPECT_EQ(fs::weakly_canonical(copy->urdf_source->file_path), fs::weakly_canonical(fixture_folder / "arm.urdf"));
        EXPECT_EQ(copy->urdf_source->base_link, "base_link");
        EXPECT_EQ(copy->urdf_source->end_link, "flange");
        EXPECT_EQ(copy->name, "axis");
        EXPECT_EQ(copy->child->name, "carried");
        EXPECT_EQ(copy->get_position(), robot->get_position());
        EXPECT_EQ(copy->get_max_velocity(), robot->get_max_velocity());
        EXPECT_TRUE(copy->base.isApprox(robot->base));
        EXPECT_TRUE(copy->child->flange_to_tcp.isApprox(Frame::z(0.2)));
        json again;
        copy->to_json(again);
        // Writing the copy must give the same document, which also covers the keys not compared
        // one by one above.
        EXPECT_EQ(again, written);
    }
    velkor::Convex::base_path.clear();
}

// A robot read from a folder named relative to the working folder names its
// file from the base path after the working folder has changed (a pickle in
// Python resolves that name against the base path made absolute then).
TEST(RobotFactory, ACustomRobotFromARelativeFolderNamesItsFileAfterTheWorkingFolderChanged) {
    auto const working = fs::current_path();
    fs::current_path(fixture_folder.parent_path());
    auto const robot = std::dynamic_pointer_cast<CustomRobot>(Robot::load_from_json(custom(), "urdf"));
    fs::current_path("/");
    // The working folder is now the root, so "urdf" means "/urdf", which is not the folder the
    // robot was read from. Had the robot kept its relative name, the path would resolve to
    // "/urdf/arm.urdf" and miss the fixture.
    velkor::Convex::base_path = "urdf";
    json written;
    if (robot) robot->to_json(written);
    // Both the base path and the working folder enter this result, so it has to be computed before
    // they are restored.
    auto const named = fs::absolute(velkor::Convex::base_path) / written.value("file_path", "");
    velkor::Convex::base_path.clear();
    fs::current_path(working);
    // A failing ASSERT leaves the test at once, so it waits until the global state has been put
    // back.
    ASSERT_TRUE(robot);
    EXPECT_EQ(fs::weakly_canonical(named), fs::weakly_canonical(fixture_folder / "arm.urdf")) << written.dump();
}

TEST(RobotFactory, DualArmOfCustomArmsRoundTrip) {
    json unnamed = custom();
    unnamed.erase("name");
    json const description = {{"model", "dual_arm"}, {"children", json::array({unnamed, unnamed})}};
    auto const robot = std::dynamic_pointer_cast<DualArm>(Robot::load_from_json(description, fixture_folder));
    ASSERT_TRUE(robot);
    // The pair's name joins the plain names of the arms, without the side suffixes that the arms
    // themselves carry.
    EXPECT_EQ(robot->name, "DualArm: fixture_arm - fixture_arm");
    EXPECT_EQ(robot->left->name, "fixture_arm (Left)");
    EXPECT_EQ(robot->right->name, "fixture_arm (Right)");
    EXPECT_EQ(robot->left->id, 1024u);
    EXPECT_EQ(robot->right->id, 1025u);
    // Names given with the children are applied after the arms are paired.
    json named = description;
    named["children"][1]["name"] = "right hand";
    EXPECT_EQ(std::dynamic_pointer_cast<DualArm>(Robot::load_from_json(named, fixture_folder))->right->name,
              "right hand");

    EXPECT_EQ(robot->get_degrees_of_freedom(), 14u);

    // The right arm's base is relative to the pair: moving the pair afterwards must leave it at
    // -0.4 along y, as the copy confirms below.
    robot->right->set_base(Frame::y(-0.4), Frame());
    robot->set_base(Frame::x(1.5), Frame());
    robot->left->joint_position[3] = 0.25;
    json written;
    robot->to_json(written);
    auto const copy = std::dynamic_pointer_cast<DualArm>(Robot::load_from_json(written, fixture_folder));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, robot->name);
    // The written child name already ends in "(Left)". Since names from the description are
    // applied after pairing, it replaces the generated one and the suffix is not doubled.
    EXPECT_EQ(copy->left->name, "fixture_arm (Left)");
    EXPECT_EQ(copy->get_position(), robot->get_position());
    EXPECT_TRUE(copy->base.isApprox(Frame::x(1.5)));
    EXPECT_TRUE(copy->right->base.isApprox(Frame::y(-0.4)));
    std::vector<double> const q(14, 0.1);
    // Both robots get the same 14 joint values, 7 for each arm, so equal tool poses show that the
    // restored bases also act in the kinematics.
    robot->forward_position(q);
    copy->forward_position(q);
    EXPECT_TRUE(copy->right->tcp_position().isApprox(robot->right->tcp_position()));
}

TEST(RobotFactory, NestedRobotsAreBoundedLikeAnyJsonDocument) {
    // A robot inside "children" lies two levels below its parent; robots
    // nest no deeper than the 128 levels of any document, and a deeper
    // description is refused after at most 64 robots (and URDF loads).
    auto nested = [](std::size_t robots) {
        json j = custom("innermost");
        for (std::size_t i = 1; i < robots; ++i) {
            json outer = custom("axis");
            outer["type"] = "linear_axis";
            // Each wrap adds two levels, the outer object and its array. Robot n therefore lies at
            // level 2n - 1 and its `end_link_names` array at 2n: 64 robots reach 127 and 128,
            // which just fits, while the 65th would start at 129.
            outer["children"] = json::array({std::move(j)});
            j = std::move(outer);
        }
        return j;
    };
    struct Case {
        char const* name;
        std::size_t robots;
        // An empty message marks a description that must load without an error.
        std::string message;
    };
    std::vector<Case> const cases{
        {"64 robots, the deepest at level 127", 64, ""},
        {"65 robots reach beyond the limit", 65, "The robot description is nested deeper than the limit of 128 levels."},
        {"1000 linear axes deep", 1000, "The robot description is nested deeper than the limit of 128 levels."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.message.empty()) {
            EXPECT_NO_THROW(Robot::load_from_json(nested(c.robots), fixture_folder));
        } else {
            expect_error(loading(nested(c.robots)), "project", c.message);
        }
    }
}
