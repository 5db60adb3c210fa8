/*
 * Feeds robot descriptions to CustomRobot::load_from_urdf_file and checks the robots that come
 * out, or the exact category and text of the error. The descriptions come from a fixture with
 * known numbers, from short strings that chain assembles and the test class writes to a scratch
 * folder, and from reference robots. Loaded robots are inspected through their index maps, limits,
 * link translations and link obstacles, and then posed, so that a slip in the reader shows up in
 * the kinematics too. Meshes are looked up relative to the description, so a test that needs one
 * places it in the scratch folder before it loads.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <random>
#include <regex>

#include <velkor/custom_robot/custom_robot.hpp>
#include <velkor/custom_robot/urdf.hpp>
#include <velkor/environment/environment.hpp>
#include <velkor/error.hpp>

#include "support/error_of.hpp"
#include "support/locale_guard.hpp"
#include "support/reference_urdf.hpp"
#include "support/temp_folder.hpp"

using velkor::Frame;
using velkor::Obstacle;
using velkor::RobotArm;
using velkor::VelkorError;
using velkor::robots::CustomRobot;
using velkor::robots::JointType;
using velkor::testing::expect_error;
namespace fs = std::filesystem;

namespace {

fs::path const fixture = fs::path(VELKOR_SOURCE_DIR) / "tests/robots/urdf/arm.urdf";
fs::path const reference_urdfs = velkor::testing::reference_urdfs(VELKOR_SOURCE_DIR);

// A scratch folder for descriptions written by the tests.
class UrdfFiles : public ::testing::Test {
protected:
    // The order of these two members matters: members are initialised as declared, and folder
    // reads its path from scratch. The folder also has to outlive each load in the test, since
    // descriptions and meshes are read from it.
    velkor::testing::TempFolder scratch;
    fs::path const folder = scratch.path();

    // Returns the path so that a call can stand directly inside load_from_urdf_file. Tests with
    // many cases write the same name again for each one.
    fs::path write(std::string const& name, std::string const& text) {
        fs::path const path = folder / name;
        velkor::testing::write_file(path, text);
        return path;
    }

    // The loader refuses mesh names with a package scheme, as the Meca500 test shows, so reference
    // robots go through this helper before they are loaded. The scratch folder is passed along for
    // it to work in.
    fs::path resolved_reference(std::string const& robot_folder, std::string const& urdf) {
        return velkor::testing::resolved_reference_urdf(VELKOR_SOURCE_DIR, robot_folder, urdf, folder);
    }
};

// Three moving joints around z, y and x and one fixed end joint, written
// around a joint table of the test's choosing.
// `mesh_link` gets a collision mesh named `mesh`; `extra_links` are added.
std::string chain(std::string const& joints, std::string const& extra_links = "", std::string const& mesh_link = "",
                  std::string const& mesh = "") {
    // All four links are declared whether or not the joints use them, so a test can leave a or b
    // out of its chain without touching this function. An empty mesh_link matches no link, which
    // makes the default a chain without meshes.
    std::string links;
    for (std::string const name : {"base_link", "a", "b", "flange"}) {
        if (name == mesh_link) {
            links += "<link name=\"" + name + "\"><collision><geometry><mesh filename=\"" + mesh +
                     "\"/></geometry></collision></link>";
        } else {
            links += "<link name=\"" + name + "\"/>";
        }
    }
    // Extra links come after the four standard ones. A test relies on this order when it declares
    // flange a second time and expects the first declaration to count.
    return "<robot name=\"chain\">" + links + extra_links + joints + "</robot>";
}

std::string const good_joints = R"(
  <joint name="j1" type="revolute"><parent link="base_link"/><child link="a"/><axis xyz="0 0 1"/></joint>
  <joint name="j2" type="revolute"><parent link="a"/><child link="b"/><origin xyz="0 0 0.5"/><axis xyz="0 1 0"/></joint>
  <joint name="j3" type="revolute"><parent link="b"/><child link="flange"/><origin xyz="0.4 0 0"/></joint>)";

}  // namespace

TEST(UrdfParseVector, SplitsAtBlanks) {
    using velkor::robots::urdf::parse_vector;
    // Empty or blank text stands for three zeros, while other text yields as many numbers as it
    // holds, be it one or four. Checking the count is therefore left to the caller, which is where
    // the error about needing three numbers comes from.
    EXPECT_EQ(parse_vector(""), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(parse_vector("   "), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(parse_vector("  1.5   -2  "), (std::vector<double>{1.5, -2}));
    EXPECT_EQ(parse_vector("1 2 3 4"), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(parse_vector("2.7629E-18 +3 .5"), (std::vector<double>{2.7629e-18, 3, 0.5}));
    expect_error([] { parse_vector("1 abc 3"); }, "urdf", "Could not read 'abc' in the URDF file as a number.");
    expect_error([] { parse_vector("1,5"); }, "urdf", "Could not read '1,5' in the URDF file as a number.");
    // A number too large for a double has its own message, apart from text that is no number.
    // Infinity written out is accepted, but nan is treated as unreadable, because comparisons with
    // it are false and a limit check would not notice it.
    expect_error([] { parse_vector("1e999"); }, "urdf", "The number '1e999' in the URDF file is out of range.");
    expect_error([] { parse_vector("0 nan 1"); }, "urdf", "Could not read 'nan' in the URDF file as a number.");
    EXPECT_EQ(parse_vector("-inf inf"), (std::vector<double>{-INFINITY, INFINITY}));  // a limit may be open
}

TEST_F(UrdfFiles, NumbersDoNotDependOnTheNumericLocale) {
    // The results are declared outside the block so that they are compared after the guard has
    // gone out of scope. Only the reading itself has to happen under the other locale.
    bool switched = false;
    std::vector<double> values;
    std::shared_ptr<CustomRobot> robot;
    {
        // With a decimal comma in force, a reader that follows the C locale would stop at the
        // point and take 0.5 as 0. Both the bare parser and a whole file are read here, since the
        // file's attributes could take another route.
        velkor::testing::LocaleGuard const comma(LC_NUMERIC, velkor::testing::decimal_comma_locales);
        switched = comma.switched();
        values = velkor::robots::urdf::parse_vector("0.5 -1.25");
        robot = CustomRobot::load_from_urdf_file(fixture, "base_link", "flange");
    }
    EXPECT_EQ(values, (std::vector<double>{0.5, -1.25}));
    EXPECT_DOUBLE_EQ(robot->max_velocity[0], 0.3);
    EXPECT_TRUE(robot->link_translations[3].translation().isApprox(Eigen::Vector3d(0.3, 0, 0)));
    // The skip comes last, so without such a locale the values are still checked under the current
    // one. The test is then reported as skipped, not passed, because the comma was never tried.
    if (!switched) GTEST_SKIP() << "no locale with a decimal comma installed";
}

TEST_F(UrdfFiles, FixtureLoadsChainLimitsAndMeshes) {
    auto const robot = CustomRobot::load_from_urdf_file(fixture, "base_link", "flange");
    EXPECT_EQ(robot->name, "fixture_arm");
    EXPECT_EQ(robot->model, "custom");
    ASSERT_TRUE(robot->urdf_source);
    EXPECT_EQ(robot->urdf_source->file_path, fixture);
    EXPECT_EQ(robot->urdf_source->end_link, "flange");

    // Seven moving joints (two fingers outside the chain), six chain joints.
    EXPECT_EQ(robot->degrees_of_freedom, 7u);
    EXPECT_EQ(robot->number_joints, 6u);
    EXPECT_EQ(robot->config_joint_names, (std::vector<std::string>{"rail", "joint_1", "joint_2", "joint_3", "joint_4",
                                                                   "finger_left_joint", "finger_right_joint"}));
    EXPECT_EQ(robot->joint_names,
              (std::vector<std::string>{"rail", "joint_1", "joint_2", "joint_3", "joint_4", "tool_mount"}));
    EXPECT_EQ(robot->map_dofs_to_joints, (std::vector<std::int32_t>{0, 1, 2, 3, 4, -1, -1}));
    EXPECT_EQ(robot->map_joints_to_dofs, (std::vector<std::int32_t>{0, 1, 2, 3, 4, -1}));
    EXPECT_EQ(robot->joint_types,
              (std::vector<JointType>{JointType::Prismatic, JointType::Revolute, JointType::Revolute,
                                      JointType::Revolute, JointType::Revolute, JointType::Fixed}));
    EXPECT_TRUE(robot->joint_axes[3].isApprox(Eigen::Vector3d::UnitX()));  // no <axis>

    struct Limits {
        double min, max, velocity, acceleration, jerk;
    };
    // An acceleration that is not given is eight times the velocity, and a jerk that is not given
    // eight times the acceleration: 0.3 gives 2.4 and then 19.2. Entry 1 keeps 10 and 100, which
    // do not follow that rule. Position limits default to 6.283 either way and velocity to 3.1415
    // for a revolute joint.
    std::vector<Limits> const expected{{-0.5, 0.5, 0.3, 2.4, 19.2},          {-3, 3, 2, 10, 100},
                                       {-6.283, 6.283, 3.1415, 25.132, 201.056}, {-6.283, 6.283, 2, 16, 128},
                                       {-2.5, 2.5, 3, 24, 192},              {0, 0.04, 0.1, 0.8, 6.4},
                                       {0, 0.04, 0.1, 0.8, 6.4}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(robot->min_position[i], expected[i].min) << i;
        EXPECT_DOUBLE_EQ(robot->max_position[i], expected[i].max) << i;
        EXPECT_DOUBLE_EQ(robot->max_velocity[i], expected[i].velocity) << i;
        EXPECT_DOUBLE_EQ(robot->max_acceleration[i], expected[i].acceleration) << i;
        EXPECT_DOUBLE_EQ(robot->max_jerk[i], expected[i].jerk) << i;
    }
    // Speed factors scale the limits read from the file.
    robot->set_speed(0.5);
    EXPECT_DOUBLE_EQ(robot->max_velocity[1], 1.0);
    robot->set_speed(1.0);
    EXPECT_DOUBLE_EQ(robot->max_velocity[1], 2.0);

    // Gives 0 for a link whose shape is no list of convex parts, because get_if then returns a
    // null pointer. A mesh replaced by the default sphere fails the count below without any access
    // through that pointer.
    auto const parts = [&](std::size_t link) {
        auto const* list = std::get_if<std::vector<velkor::Convex>>(&robot->link_obstacles[link].collision);
        return list ? list->size() : 0u;
    };
    EXPECT_EQ(robot->link_obstacles[1].name, "slide");
    EXPECT_EQ(parts(1), 1u);  // OBJ
    EXPECT_EQ(parts(3), 1u);  // ASCII STL
    for (std::size_t link : {4u, 5u, 6u}) {  // no mesh: a 1 cm sphere
        auto const* sphere = std::get_if<velkor::Sphere>(&robot->link_obstacles[link].collision);
        ASSERT_TRUE(sphere) << link;
        EXPECT_FLOAT_EQ(sphere->radius, 0.01f);
    }
    EXPECT_EQ(robot->link_obstacles[3].color, "000000");
}

TEST_F(UrdfFiles, FixtureForwardKinematics) {
    auto const robot = CustomRobot::load_from_urdf_file(fixture, "base_link", "flange");
    // The seed is fixed, so a failing configuration can be reproduced. Values reach 1.0 either way
    // although the rail ends at 0.5: forward kinematics must not clamp to the limits.
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n = 0; n < 20; ++n) {
        std::vector<double> q(7);
        for (auto& v : q) v = u(rng);
        // Written out by hand from the fixture as offset, joint motion, offset and so on, with the
        // quarter turns belonging to the joint origins. Only q[0] to q[4] appear; the fingers at
        // q[5] and q[6] get random values too and must have no effect.
        Frame const expected = Frame::z(0.1) * Frame::x(q[0]) * Frame::z(0.2) * Frame::Rz(q[1]) * Frame::z(0.1) *
                               Frame::Rz(M_PI / 2) * Frame::Ry(q[2]) * Frame::x(0.3) * Frame::Rx(q[3]) *
                               Frame::x(0.25) * Frame::Rx(M_PI / 2) * Frame::Rz(q[4]) * Frame::z(0.05);
        EXPECT_TRUE(robot->calculate_tcp(q).isApprox(expected, 1e-12));
    }
}

TEST_F(UrdfFiles, GripperFingersOutsideTheChainIndexNothingPastTheEnd) {
    // More moving joints outside the chain (2 fingers) than fixed joints in it (1).
    auto const robot = CustomRobot::load_from_urdf_file(fixture, "base_link", "flange");
    robot->end_effector_obstacle = Obstacle("tool", velkor::Sphere{0.05f}, Frame(), "000000", 0.0f);
    robot->item_obstacle = Obstacle("item", velkor::Sphere{0.02f}, Frame(), "000000", 0.0f);
    robot->flange_to_tcp = Frame::z(0.2);
    robot->forward_position(std::vector<double>(7, 0.1));
    std::vector<std::size_t> indices;
    // A failed ASSERT_LT leaves only this callback, not the test. The index is then not recorded,
    // so the comparison of the whole list below fails as well.
    robot->for_link_obstacle([&](RobotArm const*, std::size_t index, Obstacle const&, bool) {
        ASSERT_LT(index, robot->link_frames.size());
        indices.push_back(index);
    });
    // Six chain joints give links 0 to 6, followed by the tool at 7 and the item at 8, so nine
    // frames are needed. The count must come from the chain's joints and not from the seven
    // configuration entries.
    EXPECT_EQ(indices, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // The item rides on the TCP, the tool on the flange.
    EXPECT_TRUE(robot->get_link_frame(8).isApprox(robot->tcp_position()));
    EXPECT_TRUE(robot->get_link_frame(7).isApprox(robot->flange_position()));
}

TEST_F(UrdfFiles, InverseKinematicsOfTheFixture) {
    auto const robot = CustomRobot::load_from_urdf_file(fixture, "base_link", "flange");
    std::vector<double> const q{0.2, 0.5, -0.4, 0.8, 0.3, 0.01, 0.02};
    Frame const target = robot->calculate_tcp(q);
    auto const answer = robot->inverse_kinematics(target, std::nullopt);
    ASSERT_TRUE(answer);
    // The pose is compared instead of the joints, because another configuration may reach it too
    // and the fingers have no influence on it.
    Frame const reached = robot->calculate_tcp(*answer);
    EXPECT_LT(reached.translational_distance(target), 1e-3);
    EXPECT_LT(reached.angular_distance(target), 1e-3);
    // All seven entries are checked, the two fingers included. They do not affect the pose, but an
    // answer outside 0 to 0.04 for them would still be no valid configuration.
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_GE((*answer)[i], robot->min_position[i]);
        EXPECT_LE((*answer)[i], robot->max_position[i]);
    }
}

TEST_F(UrdfFiles, SmallChainsAndTheirDefaults) {
    auto const plain = CustomRobot::load_from_urdf_file(write("plain.urdf", chain(good_joints)), "base_link", "flange");
    EXPECT_EQ(plain->degrees_of_freedom, 3u);
    EXPECT_EQ(plain->number_joints, 3u);
    EXPECT_EQ(plain->map_dofs_to_joints, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_TRUE(plain->link_translations[0].isApprox(Frame()));  // no <origin>

    // A continuous joint outside the chain is a configuration entry with fixed limits.
    auto const spare = CustomRobot::load_from_urdf_file(
        write("spare.urdf", chain(good_joints + R"(<joint name="spin" type="continuous"><parent link="flange"/>
              <child link="wheel"/><limit lower="-1" upper="1" velocity="9"/></joint>)",
                                  R"(<link name="wheel"/>)")),
        "base_link", "flange");
    // The wheel's joint hangs behind the end link, so it adds an entry to the three of the chain
    // but no chain joint. The limits of 1 and the velocity of 9 in the text are ignored in favour
    // of the fixed values.
    EXPECT_EQ(spare->degrees_of_freedom, 4u);
    EXPECT_EQ(spare->map_dofs_to_joints[3], -1);
    EXPECT_DOUBLE_EQ(spare->min_position[3], -6.283);
    EXPECT_DOUBLE_EQ(spare->max_velocity[3], 3.1415);

    // rpy is roll about x, then pitch about y, then yaw about z, in fixed axes.
    auto const turned = CustomRobot::load_from_urdf_file(
        write("turned.urdf", chain(R"(
  <joint name="j1" type="revolute"><parent link="base_link"/><child link="a"/><origin rpy="0.3 -0.2 0.9"/></joint>
  <joint name="j2" type="revolute"><parent link="a"/><child link="flange"/><origin rpy="1.5707963267948966 0 0"/></joint>)")),
        "base_link", "flange");
    // Turns about fixed axes are multiplied from the left, so the roll, applied first, stands
    // rightmost. With three different angles a swapped order or sign gives another frame.
    EXPECT_TRUE(turned->link_translations[0].isApprox(Frame::Rz(0.9) * Frame::Ry(-0.2) * Frame::Rx(0.3), 1e-12));
    EXPECT_TRUE(turned->link_translations[1].isApprox(Frame::Rx(M_PI / 2), 1e-12));

    // An end link part-way down the chain.
    auto const short_chain = CustomRobot::load_from_urdf_file(write("short.urdf", chain(good_joints)), "base_link", "a");
    // Joints j2 and j3 lie beyond the end link. They still count as configuration entries, so a
    // position keeps three values for this file, but they map to no joint of the chain.
    EXPECT_EQ(short_chain->number_joints, 1u);
    EXPECT_EQ(short_chain->map_dofs_to_joints, (std::vector<std::int32_t>{0, -1, -1}));
}

TEST_F(UrdfFiles, BrokenDescriptionsGiveClearErrors) {
    auto const load = [&](std::string const& text, std::string const& base = "base_link",
                          std::string const& end = "flange") {
        // Nothing is written or loaded until the returned function is called, and each call writes
        // its own text just before it reads it, which lets all cases share one file name. The
        // strings are captured by copy because the arguments are often temporaries that are gone
        // by then.
        return [=, this] { CustomRobot::load_from_urdf_file(write("broken.urdf", text), base, end); };
    };
    struct Case {
        std::function<void()> call;
        std::string category, message;
    };
    // The chain is followed from the end link up through the parents until the base is met. With
    // the unknown base not_a_link the walk passes base_link and looks for its parent joint, so the
    // message names base_link and not the name that was given. With flange as both base and end
    // there is no joint to collect, which shows up as zero degrees of freedom. The joint type is
    // checked off the chain too: the spherical joint hangs behind the flange.
    std::vector<Case> const cases{
        {[&] { CustomRobot::load_from_urdf_file(folder / "missing.urdf", "base_link", "flange"); }, "file",
         "Could not find an object file at '" + (folder / "missing.urdf").string() + "'"},
        // A folder opens as a stream but is no description (the XML reader
        // would try to allocate its largest offset).
        {[&] { CustomRobot::load_from_urdf_file(folder, "base_link", "flange"); }, "file",
         "Could not find an object file at '" + folder.string() + "'"},
        {load(chain(good_joints), "base_link", "nowhere"), "urdf",
         "Could not find a joint with a child link named 'nowhere' in the URDF file."},
        {load(chain(good_joints), "not_a_link"), "urdf",
         "Could not find a joint with a child link named 'base_link' in the URDF file."},
        {load("this is not XML <robot"), "urdf",
         "The URDF file '" + (folder / "broken.urdf").string() +
             "' is not well-formed XML: Error parsing start element tag (line 1)."},
        // Cut short: what came before the cut would load as a smaller robot.
        {load(chain(good_joints).substr(0, chain(good_joints).rfind("<joint"))), "urdf",
         "The URDF file '" + (folder / "broken.urdf").string() +
             "' is not well-formed XML: Start-end tags mismatch (line 4)."},
        {load(chain(good_joints), "flange", "flange"), "robot",
         "The robot's degrees of freedom must to greater than 0."},
        {load(chain(R"(<joint name="f" type="fixed"><parent link="base_link"/><child link="flange"/></joint>)")),
         "robot", "The robot's degrees of freedom must to greater than 0."},
        {load(chain(good_joints +
                    R"(<joint name="x" type="spherical"><parent link="flange"/><child link="c"/></joint>)")),
         "urdf", "Unknown joint type 'spherical' in the URDF file."},
        {load(chain(R"(<joint name="j1" type="revolute"><parent link="base_link"/><child link="a"/></joint>
               <joint name="j2"><parent link="a"/><child link="flange"/></joint>)")),
         "urdf", "Unknown joint type 'unknown' in the URDF file."},
        {load(chain(R"(<joint name="j1" type="continuous"><parent link="base_link"/><child link="flange"/></joint>)")),
         "urdf", "Continuous joints are currently not supported."},
        {load(R"(<robot name="r"><link name="base_link"/><link name="flange"/>
               <joint name="j1" type="revolute"><parent link="base_link"/><child link="ghost"/></joint>
               <joint name="j2" type="revolute"><parent link="ghost"/><child link="flange"/></joint></robot>)"),
         "urdf", "Could not find the link named 'ghost' in the URDF file."},
        {load(chain(R"(<joint name="j1" type="revolute"><parent link="base_link"/><child link="flange"/>
               <origin xyz="1 2"/></joint>)")),
         "urdf", "The attribute 'xyz' of the origin of joint 'j1' in the URDF file needs three numbers, not '1 2'."},
        {load(chain(R"(<joint name="j1" type="revolute"><parent link="base_link"/><child link="flange"/>
               <origin xyz="0 0 zero"/></joint>)")),
         "urdf", "Could not read 'zero' in the URDF file as a number."},
        {load(chain(R"(<joint name="j1" type="revolute"><parent link="base_link"/><child link="flange"/>
               <origin xyz="0 0 inf"/></joint>)")),
         "urdf",
         "The attribute 'xyz' of the origin of joint 'j1' in the URDF file needs finite numbers, not '0 0 inf'."},
        {load(chain(R"(<joint name="j1" type="revolute"><parent link="base_link"/><child link="flange"/>
               <limit lower="-1" upper="one"/></joint>)")),
         "urdf", "Could not read 'one' in the URDF file as a number."},
        {load(chain(R"(<joint name="j1" type="prismatic"><parent link="base_link"/><child link="flange"/>
               <axis xyz="0 0 0"/></joint>)")),
         "urdf", "The axis of joint 'j1' in the URDF file has no direction."},
        {load(R"(<robot name="r"><link name="base_link"/><link name="a"/><link name="b"/>
               <joint name="j1" type="revolute"><parent link="b"/><child link="a"/></joint>
               <joint name="j2" type="revolute"><parent link="a"/><child link="b"/></joint></robot>)",
              "base_link", "b"),
         "urdf", "The chain from 'base_link' to 'b' in the URDF file runs in a loop through link 'b'."},
        // Both would follow one configuration entry, and none would drive the
        // other (a joint off the chain may share the name: the first counts).
        {load(chain(R"(<joint name="j1" type="revolute"><parent link="base_link"/><child link="a"/></joint>
               <joint name="j1" type="revolute"><parent link="a"/><child link="flange"/></joint>)")),
         "urdf", "Two joints of the chain in the URDF file are named 'j1'."},
        {load(chain(good_joints, "", "a", "package://arm/a.stl")), "urdf",
         "The collision mesh 'package://arm/a.stl' of link 'a' uses a URI scheme, which is not supported: name the "
         "file by a path relative to the URDF file."},
        // An empty file, or a placeholder in its place, would leave the link
        // (or the base) with nothing to touch.
        {load(chain(good_joints, "", "a", "meshes/empty.obj")), "urdf",
         "The collision mesh 'meshes/empty.obj' of link 'a' holds no faces."},
        {load(chain(good_joints, "", "base_link", "meshes/empty.obj")), "urdf",
         "The collision mesh 'meshes/empty.obj' of link 'base_link' holds no faces."},
    };
    // The cases above are only stored calls, so these files can be created now, but they must
    // exist before the loop runs. The file's single line is text without any face, so reading it
    // as OBJ yields an empty mesh.
    fs::create_directories(folder / "meshes");
    velkor::testing::write_file(folder / "meshes/empty.obj", "version https://git-lfs.github.com/spec/v1\n");
    for (auto const& c : cases) expect_error(c.call, c.category, c.message);

    // A missing mesh file fails with the mesh reader's file error.
    try {
        // Only the category and the file name are checked here, since the rest of the message
        // belongs to the mesh reader and may change without the URDF reader being wrong.
        load(chain(good_joints, "", "a", "meshes/none.stl"))();
        ADD_FAILURE() << "expected a file error";
    } catch (VelkorError const& e) {
        EXPECT_EQ(e.category, "file");
        EXPECT_NE(e.message.find("none.stl"), std::string::npos);
    }
}

TEST_F(UrdfFiles, LimitsThatLeaveNothingToPlanAreRefused) {
    // One joint 'j1' of type `type` with the limit element `limit`.
    auto const one_joint = [](std::string const& type, std::string const& limit) {
        // The limit text goes in as a complete element, so an empty string gives a joint without
        // any limits.
        return chain(R"(<joint name="j1" type=")" + type +
                     R"("><parent link="base_link"/><child link="flange"/>)" + limit + "</joint>");
    };
    // The number is quoted as it stands in the file, so text must be passed exactly as the case
    // writes it, such as -inf.
    auto const must_be_positive = [](std::string const& attribute, std::string const& text,
                                     std::string const& joint = "j1") {
        return "The limit '" + attribute + "' of joint '" + joint +
               "' in the URDF file must be a positive finite number, not '" + text + "'.";
    };
    std::string const inverted = "The limit 'lower' of joint 'j1' in the URDF file is above its limit 'upper'.";
    // An empty message marks a document that has to load without an error.
    struct Case {
        std::string document, message;
    };
    // The case with velocity 1e308 is finite itself, but the default acceleration is eight times
    // that, 8e308, which exceeds the largest double of about 1.8e308 and becomes infinite. For the
    // continuous joint, velocity 0 passes unnoticed because a fixed value replaces it, so the
    // first complaint is about the jerk.
    std::vector<Case> const cases{
        {one_joint("revolute", R"(<limit lower="-1" upper="1" velocity="0"/>)"), must_be_positive("velocity", "0")},
        {one_joint("revolute", R"(<limit lower="-1" upper="1" velocity="-1"/>)"), must_be_positive("velocity", "-1")},
        {one_joint("prismatic", R"(<limit lower="-1" upper="1" velocity="inf"/>)"),
         must_be_positive("velocity", "inf")},
        {one_joint("revolute", R"(<limit lower="-1" upper="1" velocity="1" acceleration="0"/>)"),
         must_be_positive("acceleration", "0")},
        {one_joint("revolute", R"(<limit lower="-1" upper="1" velocity="1" acceleration="-inf"/>)"),
         must_be_positive("acceleration", "-inf")},
        {one_joint("revolute", R"(<limit lower="-1" upper="1" velocity="1" jerk="-5"/>)"),
         must_be_positive("jerk", "-5")},
        // A continuous joint (here outside the chain) takes fixed position and
        // velocity limits, but reads the others.
        {chain(good_joints + R"(<joint name="spin" type="continuous"><parent link="flange"/><child link="wheel"/>
                                <limit velocity="0" jerk="0"/></joint>)",
               R"(<link name="wheel"/>)"),
         must_be_positive("jerk", "0", "spin")},
        {one_joint("revolute", R"(<limit velocity="1e308"/>)"),
         "The limit 'acceleration' of joint 'j1' in the URDF file is not given, and its default of eight times the "
         "limit before it is not finite."},
        {one_joint("revolute", R"(<limit lower="1" upper="-1" velocity="1"/>)"), inverted},
        {one_joint("prismatic", R"(<limit lower="2" velocity="1"/>)"), inverted},  // the default upper limit is 1
        // Open position limits, equal ones, small rates and no limits at all are taken.
        {one_joint("revolute", R"(<limit lower="-inf" upper="inf" velocity="1"/>)"), ""},
        {one_joint("prismatic", R"(<limit lower="0.5" upper="0.5" velocity="1e-9" acceleration="2" jerk="3"/>)"), ""},
        {one_joint("revolute", ""), ""},
    };
    for (auto const& c : cases) {
        // Writing and loading are wrapped in one function so that expect_error can call it and
        // catch what it throws. Each case overwrites the file of the one before.
        auto const load = [&] { CustomRobot::load_from_urdf_file(write("limits.urdf", c.document), "base_link", "flange"); };
        if (c.message.empty()) {
            EXPECT_NO_THROW(load()) << c.document;
        } else {
            expect_error(load, "urdf", c.message);
        }
    }
}

// A description of many links (here 20000, some 2.5 MB) reads with every
// joint in its place. Every link of the chain finds its joint, its link
// element and its configuration entry without searching the whole file again
// (which took about 26 s for this file).
TEST_F(UrdfFiles, LongChainsReadWithEveryJointInPlace) {
    // Long enough that any search through all elements for each joint shows as a test that takes
    // many seconds; no time is asserted.
    std::size_t const length = 20000;
    std::string text = "<robot name=\"long\"><link name=\"base_link\"/>";
    for (std::size_t i = 0; i < length; ++i) text += "<link name=\"l" + std::to_string(i) + "\"/>";
    // Joints in reverse document order.
    for (std::size_t i = length; i-- > 0;) {
        std::string const parent = i == 0 ? "base_link" : "l" + std::to_string(i - 1);
        text += "<joint name=\"j" + std::to_string(i) + "\" type=\"revolute\"><parent link=\"" + parent +
                "\"/><child link=\"l" + std::to_string(i) + "\"/><axis xyz=\"0 0 1\"/></joint>";
    }
    text += "</robot>";
    fs::path const file = write("long.urdf", text);

    auto const robot = CustomRobot::load_from_urdf_file(file, "base_link", "l" + std::to_string(length - 1));
    ASSERT_EQ(robot->number_joints, length);
    ASSERT_EQ(robot->degrees_of_freedom, length);
    // Configuration entries follow the document (last joint first), the chain runs from the base.
    for (std::size_t j : {std::size_t{0}, std::size_t{1}, length / 2, length - 1}) {
        EXPECT_EQ(robot->joint_names[j], "j" + std::to_string(j));
        EXPECT_EQ(robot->map_joints_to_dofs[j], static_cast<std::int32_t>(length - 1 - j));
        EXPECT_EQ(robot->map_dofs_to_joints[length - 1 - j], static_cast<std::int32_t>(j));
    }

    // Where a name occurs twice, the first in document order counts: the
    // joint of a child link, the link of a name, the entry of a joint name.
    auto const twice = CustomRobot::load_from_urdf_file(
        write("twice.urdf", chain(R"(
  <joint name="j1" type="prismatic"><parent link="base_link"/><child link="flange"/><axis xyz="0 1 0"/></joint>
  <joint name="j1" type="revolute"><parent link="a"/><child link="flange"/><axis xyz="0 0 1"/></joint>)",
                                  R"(<link name="flange"><collision><geometry><mesh filename="none.stl"/></geometry></collision></link>)")),
        "base_link", "flange");
    // Both joints lead to flange. The first one hangs directly from base_link and makes the chain
    // one joint long; following the second would lead to link a, which has no joint above it. The
    // second still moves, so it keeps a configuration entry that maps to -1 although its name is
    // also on the chain.
    EXPECT_EQ(twice->number_joints, 1u);
    EXPECT_EQ(twice->joint_types[0], JointType::Prismatic);
    EXPECT_EQ(twice->map_dofs_to_joints, (std::vector<std::int32_t>{0, -1}));
    // Only the second flange element names a mesh, and that file does not exist. Getting the
    // default sphere, with no file error before it, shows that the second element was not read.
    EXPECT_TRUE(std::holds_alternative<velkor::Sphere>(twice->link_obstacles[1].collision));
}

TEST_F(UrdfFiles, MeshesAreFoundBesideTheDescription) {
    // The mesh is named by a relative path, which has to be resolved against the description's
    // folder and not the working directory. That is why the copy is placed in the scratch folder.
    fs::create_directories(folder / "meshes");
    fs::copy_file(fixture.parent_path() / "meshes/cube.obj", folder / "meshes/cube.obj");
    auto const robot = CustomRobot::load_from_urdf_file(
        write("meshy.urdf", chain(good_joints, "", "b", "meshes/cube.obj")),
        "base_link", "flange");
    EXPECT_TRUE(std::holds_alternative<std::vector<velkor::Convex>>(robot->link_obstacles[2].collision));

    // The collision element's origin places the mesh in its link and the
    // mesh's scale sizes it.
    std::string placed = chain(good_joints, "", "b", "meshes/cube.obj");
    // The replacements edit the finished text because chain has no parameters for an origin or a
    // scale. The second pattern includes the closing quote, so the scale lands behind the filename
    // attribute as one of its own.
    placed = std::regex_replace(placed, std::regex("<collision>"),
                                "<collision><origin xyz=\"0 0 0.5\" rpy=\"0 0 1.5707963267948966\"/>");
    placed = std::regex_replace(placed, std::regex("cube.obj\""), "cube.obj\" scale=\"2 2 2\"");
    auto const moved = CustomRobot::load_from_urdf_file(write("placed.urdf", placed), "base_link", "flange");
    velkor::Obstacle const& part = moved->link_obstacles[2];
    EXPECT_TRUE(part.origin.translation().isApprox(Eigen::Vector3d(0, 0, 0.5)));
    // The shift is applied before the turn, so the mesh sits at 0.5 on the link's z axis. The
    // origin is kept apart from the vertices, which stay in the mesh's own coordinates.
    EXPECT_TRUE(part.origin.isApprox(Frame(Frame::z(0.5) * Frame::Rz(M_PI / 2))));
    auto const& cube = std::get<std::vector<velkor::Convex>>(part.collision).front();
    double largest = 0.0;
    // Takes the largest coordinate of any vertex along any axis. It has to be 0.1 with the scale
    // of 2, so the cube reaches 0.05 unscaled; if the origin had been applied to the vertices as
    // well, the shift of 0.5 would make it far larger.
    for (auto const& v : cube.vertices) largest = std::max({largest, std::abs(v[0]), std::abs(v[1]), std::abs(v[2])});
    EXPECT_NEAR(largest, 0.1, 1e-6);

    // This works on the text that already carries the scale, so the only change from the
    // description accepted above is the factor 2 on the y axis alone.
    placed = std::regex_replace(placed, std::regex("scale=\"2 2 2\""), "scale=\"1 2 1\"");
    expect_error([&] { CustomRobot::load_from_urdf_file(write("stretched.urdf", placed), "base_link", "flange"); },
                 "urdf",
                 "The collision mesh of link 'b' has the scale '1 2 1': only one positive factor for every axis is "
                 "supported.");
}

// The base link's collision mesh is the arm's base (link 0), placed by its
// collision origin, unless a moving joint hangs from the base off the chain
// (another arm shares that body). A base link without a mesh has no shape.
TEST_F(UrdfFiles, TheBaseLinksMeshIsTheArmsOwnBase) {
    fs::create_directories(folder / "meshes");
    fs::copy_file(fixture.parent_path() / "meshes/cube.obj", folder / "meshes/cube.obj");
    // Adds a joint and the link it leads to, named after the joint with _link behind it. Calls can
    // be chained: the link mount_link made by one branch is the parent of the next.
    auto const branch = [](std::string const& name, std::string const& parent, std::string const& type) {
        return "<joint name=\"" + name + "\" type=\"" + type + "\"><parent link=\"" + parent + "\"/><child link=\"" +
               name + "_link\"/></joint><link name=\"" + name + "_link\"/>";
    };
    // The chain's first joint moves from a body fixed to the base.
    std::string const on_body =
        std::regex_replace(good_joints, std::regex("<parent link=\"base_link\"/><child link=\"a\"/>"),
                           "<parent link=\"body\"/><child link=\"a\"/>") +
        "<link name=\"body\"/><joint name=\"pedestal\" type=\"fixed\"><parent link=\"base_link\"/>"
        "<child link=\"body\"/></joint>";
    // base_read says whether the base link's mesh is expected to become link 0 of the arm.
    struct Case {
        std::string what, joints;
        bool base_read;
    };
    // What counts is a moving joint off the chain that is reached from the base through fixed
    // joints, directly or over several. Fixed branches alone do not take the base away, and
    // neither does the chain's own first joint when it moves from a body fixed to the base. The
    // stand that leads back to base_link forms a loop of fixed joints, so the search has to
    // remember where it has been or it would not end.
    std::vector<Case> const cases{
        {"one chain", good_joints, true},
        {"a fixed stand beside it, one that loops back",
         good_joints + branch("stand", "base_link", "fixed") +
             "<joint name=\"back\" type=\"fixed\"><parent link=\"stand_link\"/><child link=\"base_link\"/></joint>",
         true},
        {"a second arm", good_joints + branch("other", "base_link", "revolute"), false},
        {"a second arm past a fixed mount",
         good_joints + branch("mount", "base_link", "fixed") + branch("other", "mount_link", "revolute"), false},
        {"the chain from a body fixed to the base", on_body, true},
        {"both arms from a body fixed to the base", on_body + branch("other", "body", "revolute"), false},
    };
    for (auto const& c : cases) {
        // Adds the case's description to each failure inside the loop body, since the expectations
        // are the same lines for all six cases.
        SCOPED_TRACE(c.what);
        std::string text = chain(c.joints, "", "base_link", "meshes/cube.obj");
        text = std::regex_replace(text, std::regex("<collision>"), "<collision><origin xyz=\"0 0 -0.2\"/>");
        auto const robot = CustomRobot::load_from_urdf_file(write("based.urdf", text), "base_link", "flange");
        Obstacle const& base = robot->link_obstacles[0];
        EXPECT_EQ(std::holds_alternative<std::vector<velkor::Convex>>(base.collision), c.base_read);
        // When the base is not taken, link 0 must look like a freshly made Obstacle, so its name
        // is compared with that of a default one and not with a fixed text.
        EXPECT_EQ(base.name, c.base_read ? "base_link" : Obstacle().name);
        if (c.base_read) EXPECT_TRUE(base.origin.translation().isApprox(Eigen::Vector3d(0, 0, -0.2)));
    }
    // Without a mesh the base keeps the default, as before.
    auto const bare = CustomRobot::load_from_urdf_file(write("bare.urdf", chain(good_joints)), "base_link", "flange");
    EXPECT_EQ(bare->link_obstacles[0].name, Obstacle().name);
    EXPECT_FALSE(std::holds_alternative<std::vector<velkor::Convex>>(bare->link_obstacles[0].collision));
}

// The maker's meshes of the iiwa are placed by their collision origins (up
// to 1.2 m away from the mesh files' own origins): at zero the arm stands
// upright, free of itself.
TEST_F(UrdfFiles, ReferenceMeshesSitWhereTheirCollisionOriginsPlaceThem) {
    auto const robot = CustomRobot::load_from_urdf_file(
        resolved_reference("kuka_iiwa7", "lbr_description/urdf/iiwa7/iiwa7.urdf"), "world", "link_ee");
    velkor::Environment environment(robot);
    // If the origins were ignored, the meshes would be displaced against their links and could
    // overlap. The obstacle-free environment leaves only the arm itself to collide with.
    EXPECT_FALSE(environment.check_collision(robot, std::vector<double>(7, 0.0)));
}

// The file is loaded straight from the reference folder here, without resolved_reference. The same
// description loads in the next test once it has gone through that helper, so the mesh names alone
// are the reason for the refusal.
TEST_F(UrdfFiles, ReferenceDescriptionsWithPackageUrisAreRefused) {
    expect_error(
        [] {
            CustomRobot::load_from_urdf_file(
                reference_urdfs / "meca500/mecademic_description/urdf/meca_500_r3.urdf", "meca_base_link",
                "meca_axis_6_link");
        },
        "urdf",
        "The collision mesh 'package://mecademic_description/meshes/meca_500_r3_j6_collision.stl' of link "
        "'meca_axis_6_link' uses a URI scheme, which is not supported: name the file by a path relative to the URDF "
        "file.");
}

TEST_F(UrdfFiles, ReferenceRobotsLoad) {
    struct Case {
        std::string folder, urdf, base, end;
        std::size_t dof, joints, driven;
    };
    // The last three numbers of a row are configuration entries, chain joints and entries that
    // drive the chain. For the Panda up to the hand, the 9 entries are 7 arm joints and 2 fingers,
    // while the 9 joints are the same 7 and 2 fixed ones; ending at panda_link8 drops one fixed
    // joint. For the YuMi only one arm is loaded, so 11 of its 18 entries drive nothing.
    for (auto const& c : std::vector<Case>{
             {"meca500", "mecademic_description/urdf/meca_500_r3.urdf", "meca_base_link", "meca_axis_6_link", 6, 6, 6},
             {"franka_panda", "moveit_resources_panda_description/urdf/panda.urdf", "panda_link0", "panda_hand", 9, 9, 7},
             {"franka_panda", "moveit_resources_panda_description/urdf/panda.urdf", "panda_link0", "panda_link8", 9, 8, 7},
             {"kuka_iiwa7", "lbr_description/urdf/iiwa7/iiwa7.urdf", "world", "link_ee", 7, 9, 7},
             {"abb_irb1600_6_12", "abb_irb1600_support/urdf/irb1600_6_12.urdf", "base_link", "tool0", 6, 7, 6},
             {"abb_yumi_irb14000", "yumi_description/urdf/yumi.urdf", "yumi_body", "yumi_link_7_r", 18, 7, 7},
         }) {
        auto const robot = CustomRobot::load_from_urdf_file(resolved_reference(c.folder, c.urdf), c.base, c.end);
        EXPECT_EQ(robot->degrees_of_freedom, c.dof) << c.folder << " " << c.end;
        EXPECT_EQ(robot->number_joints, c.joints) << c.folder << " " << c.end;
        std::size_t driven = 0;
        // An entry without a chain joint maps to -1 and is left out; index 0 is a valid joint, so
        // the comparison has to include it.
        for (auto m : robot->map_dofs_to_joints) driven += m >= 0 ? 1 : 0;
        EXPECT_EQ(driven, c.driven) << c.folder << " " << c.end;
        // Every link obstacle and link frame the collision world asks for exists.
        robot->forward_position(std::vector<double>(c.dof, 0.0));
        robot->for_link_obstacle([&](RobotArm const*, std::size_t index, Obstacle const&, bool) {
            EXPECT_LT(index, robot->link_frames.size());
        });
    }
}

TEST_F(UrdfFiles, ReferencePandaKinematics) {
    auto const robot = CustomRobot::load_from_urdf_file(
        resolved_reference("franka_panda", "moveit_resources_panda_description/urdf/panda.urdf"), "panda_link0",
        "panda_link8");
    // The range of this joint is far from symmetric, so a swapped sign or swapped limits would not
    // pass. It also contains the zero and the -2.0 used for the poses below.
    EXPECT_DOUBLE_EQ(robot->min_position[3], -3.1416);
    EXPECT_DOUBLE_EQ(robot->max_position[3], 0.0873);
    EXPECT_DOUBLE_EQ(robot->max_velocity[6], 2.8710);
    EXPECT_DOUBLE_EQ(robot->max_position[8], 0.04);  // a finger
    // At zero the flange is 0.088 m forward and 0.926 m up, pointing down.
    Frame const tcp = robot->calculate_tcp(std::vector<double>(9, 0.0));
    EXPECT_TRUE(tcp.translation().isApprox(Eigen::Vector3d(0.088, 0, 0.926), 1e-9));
    EXPECT_TRUE(tcp.linear().col(2).isApprox(-Eigen::Vector3d::UnitZ(), 1e-9));

    std::vector<double> const q{0.3, -0.5, 0.2, -2.0, 0.4, 1.8, 0.6, 0.0, 0.0};
    // The target comes from a known configuration, so a solution is certain to exist. The robot's
    // stored position is handed to the solver here, where the fixture test passes none; the last
    // two values of q are the fingers and do not move the TCP.
    Frame const target = robot->calculate_tcp(q);
    auto const answer = robot->inverse_kinematics(target, robot->get_position());
    ASSERT_TRUE(answer);
    Frame const reached = robot->calculate_tcp(*answer);
    EXPECT_LT(reached.translational_distance(target), 1e-3);
    EXPECT_LT(reached.angular_distance(target), 1e-3);
}

// A continuous joint is accepted as an entry off the chain, but on the chain the whole description
// is refused. Here the refusal is checked on a real robot, after its mesh names have been
// resolved, so that those cannot be what stops the load.
TEST_F(UrdfFiles, ReferenceGen3HasContinuousJointsOnItsChain) {
    expect_error(
        [&] {
            CustomRobot::load_from_urdf_file(
                resolved_reference("kinova_gen3_7dof", "kortex_description/arms/gen3/7dof/urdf/GEN3_URDF_V12_no_vision.urdf"),
                "base_link", "EndEffector_Link");
        },
        "urdf", "Continuous joints are currently not supported.");
}
