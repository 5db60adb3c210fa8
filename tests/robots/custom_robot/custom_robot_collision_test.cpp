#include <gtest/gtest.h>

#include <filesystem>

#include <velkor/custom_robot/custom_robot.hpp>
#include <velkor/environment/environment.hpp>
#include <velkor/error.hpp>
#include <velkor/robots/dual_arm.hpp>

#include "support/test_arm.hpp"

using velkor::Box;
using velkor::Environment;
using velkor::Frame;
using velkor::robots::CustomRobot;
using velkor::robots::JointType;

namespace {

std::filesystem::path const arm_urdf = std::filesystem::path(VELKOR_SOURCE_DIR) / "tests/robots/urdf/arm.urdf";

// A rail along x (one prismatic joint) that carries an upright six-joint arm.
std::shared_ptr<CustomRobot> rail_carrying_an_arm() {
    auto robot = std::make_shared<CustomRobot>(1);
    robot->joint_types = {JointType::Prismatic};
    robot->joint_axes = {{1, 0, 0}};
    robot->min_position = {-2};
    robot->max_position = {2};
    robot->child = std::make_shared<velkor::testing::TestArm>();
    return robot;
}

}  // namespace

TEST(CustomRobotCollision, ArmWithGripperFingersIsCheckedAlongItsChain) {
    auto const robot = CustomRobot::load_from_urdf_file(arm_urdf, "base_link", "flange");
    robot->item_obstacle = velkor::Obstacle("part", velkor::Sphere{0.03f}, Frame(), "000000", 0.0f);
    robot->flange_to_tcp = Frame::z(0.1);
    Environment environment(robot);
    environment.add_obstacle("post", Box{0.2f, 0.2f, 0.2f}, Frame(), "000000", 0.0f);

    std::vector<double> q(7, 0.0);
    EXPECT_TRUE(environment.check_collision(robot, q));  // the slide stands in the post
    q[0] = 0.5;
    EXPECT_FALSE(environment.check_collision(robot, q));

    // The carried item sits on the TCP, beyond the flange.
    robot->forward_position(q);
    Frame const tcp = robot->tcp_position();
    environment.add_obstacle("shelf", Box{0.02f, 0.02f, 0.02f}, Frame::from_translation(tcp.translation().x(),
                             tcp.translation().y(), tcp.translation().z()), "000000", 0.0f);
    EXPECT_TRUE(environment.check_collision(robot, q));
}

TEST(CustomRobotCollision, ChildArmLinksAreChecked) {
    auto robot = rail_carrying_an_arm();
    Environment environment(robot);
    // The upright child arm reaches about 1.5 m; a block at 1.2 m height 1 m along the rail.
    environment.add_obstacle("block", Box{0.2f, 0.2f, 0.2f}, Frame::from_translation(1.0, 0.0, 1.2), "000000", 0.0f);

    std::vector<double> q(7, 0.0);
    EXPECT_FALSE(environment.check_collision(robot, q));
    q[0] = 1.0;
    EXPECT_TRUE(environment.check_collision(robot, q));
    robot->child->id = 5000;  // the child's own number does not matter
    environment.collision->update_robot(robot);
    EXPECT_TRUE(environment.check_collision(robot, q));

    // A stored position of the wrong size is refused when the world takes
    // the robot, and the world is left whole.
    robot->joint_position = q;
    EXPECT_THROW(environment.collision->update_robot(robot), velkor::VelkorError);
    EXPECT_TRUE(environment.check_collision(robot, q));
    q[0] = 0.0;
    EXPECT_FALSE(environment.check_collision(robot, q));
}

// The joints of an arm that carries another are its own and the child's:
// the world posed each arm of a dual-arm robot from a slice of its own
// joints only, so the other arm's slice started too early and the robot's
// posed position came out short (planning the other arm alone was refused).
TEST(CustomRobotCollision, AnArmCarryingAnotherIsPosedWithAllItsJoints) {
    auto const carrier = rail_carrying_an_arm();
    auto other = std::make_shared<velkor::testing::TestArm>();
    other->set_base(Frame::y(2.0), Frame::Identity());
    auto const robot = std::make_shared<velkor::robots::DualArm>(carrier, other);
    Environment environment(robot);

    std::vector<double> q(robot->get_degrees_of_freedom());
    for (std::size_t j = 0; j < q.size(); ++j) q[j] = 0.01 * static_cast<double>(j + 1);
    environment.update_joint_position(robot, q);
    EXPECT_EQ(environment.collision->posed_position(*robot), q);
}
