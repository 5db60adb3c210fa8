// The dual-arm YuMi: its two arms on their mount frames, the factory key,
// clones, and its default position checked by the collision world.
#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "velkor/environment/environment.hpp"
#include "velkor/error.hpp"
#include "velkor/robots/abb_yumi_irb14000.hpp"

namespace velkor {
namespace {

using robots::ABBYuMiIRB14000;

TEST(ABBYuMiIRB14000, TwoArmsOnTheirMountsNamedAfterTheRobot) {
    ABBYuMiIRB14000 const robot;
    EXPECT_EQ(robot.model, "abb_yumi_irb14000");
    EXPECT_EQ(robot.name, "ABBYuMiIRB14000");
    EXPECT_EQ(robot.get_degrees_of_freedom(), 14u);
    EXPECT_EQ(robot.get_control_rate(), 250.0);
    EXPECT_TRUE(robot.base.isApprox(Frame::Identity()));
    ASSERT_NE(robot.left, robot.right);
    EXPECT_EQ(robot.left->id, robot.id);
    EXPECT_EQ(robot.right->id, robot.id + 1);
    EXPECT_EQ(robot.left->name, "ABBYuMiIRB14000 Left");
    EXPECT_EQ(robot.right->name, "ABBYuMiIRB14000 Right");
    EXPECT_EQ(robot.left->model, "abb_yumi_irb14000_arm");
    EXPECT_EQ(robot.right->model, "abb_yumi_irb14000_arm");
    EXPECT_LT((robot.left->link_frames[0].translation() - Eigen::Vector3d(0.05355, 0.0725, 0.41492)).norm(), 1e-15);
    EXPECT_LT((robot.right->link_frames[0].translation() - Eigen::Vector3d(0.05355, -0.0725, 0.41492)).norm(), 1e-15);
    // The stored cosine-sine pairs, scaled to unit length: the mounts are
    // rotations, and the robot reads back from its own JSON.
    EXPECT_EQ(robot.left->link_frames[0].matrix(), ABBYuMiIRB14000::left_mount().matrix());
    EXPECT_EQ(robot.right->link_frames[0].matrix(), ABBYuMiIRB14000::right_mount().matrix());
    EXPECT_TRUE(ABBYuMiIRB14000::left_mount().is_rigid());
    EXPECT_TRUE(ABBYuMiIRB14000::right_mount().is_rigid());
    nlohmann::json written;
    robot.to_json(written);
    auto const read = std::dynamic_pointer_cast<ABBYuMiIRB14000>(Robot::load_from_json(written, "."));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->left->link_frames[0].isApprox(robot.left->link_frames[0], 1e-12));
    EXPECT_TRUE(read->right->link_frames[0].isApprox(robot.right->link_frames[0], 1e-12));
    for (auto const& arm : {robot.left, robot.right}) {
        for (auto const& obstacle : arm->link_obstacles) EXPECT_EQ(obstacle.robot, arm.get());
    }
}

TEST(ABBYuMiIRB14000, MovingTheRobotCarriesTheMounts) {
    ABBYuMiIRB14000 robot;
    Frame const base = Frame::from_euler(0.2, -0.1, 0.05, 0.0, 0.0, 0.4);
    Frame const parent = Frame::from_euler(1.0, 0.5, 0.8, 0.1, 0.2, 0.3);
    robot.set_base(base, parent);
    EXPECT_TRUE(robot.left->link_frames[0].isApprox(Frame(parent * base * ABBYuMiIRB14000::left_mount()), 1e-12));
    EXPECT_TRUE(robot.right->link_frames[0].isApprox(Frame(parent * base * ABBYuMiIRB14000::right_mount()), 1e-12));
}

TEST(ABBYuMiIRB14000, CreatedByItsKeysTheArmAlone) {
    auto const robot = Robot::from_model("abb_yumi_irb14000");
    ASSERT_NE(std::dynamic_pointer_cast<ABBYuMiIRB14000>(robot), nullptr);
    auto const loaded = Robot::load_from_json(nlohmann::json{{"model", "abb_yumi_irb14000"}}, ".");
    ASSERT_NE(std::dynamic_pointer_cast<ABBYuMiIRB14000>(loaded), nullptr);
    EXPECT_EQ(loaded->name, "ABBYuMiIRB14000");
    EXPECT_THROW(RobotArm::from_model("abb_yumi_irb14000"), VelkorLoadProjectError);

    auto const arm = RobotArm::from_model("abb_yumi_irb14000_arm");
    ASSERT_NE(std::dynamic_pointer_cast<ABBYuMiIRB14000::Arm>(arm), nullptr);
    EXPECT_EQ(arm->name, "ABBYuMiIRB14000 Arm");
    EXPECT_EQ(arm->id, 1024u);
    EXPECT_TRUE(arm->link_frames[0].isApprox(Frame::Identity()));
}

// A clone shares the two arms; every link obstacle it reaches is carried by
// the arm it belongs to, and a clone of one arm carries its own obstacles.
TEST(ABBYuMiIRB14000, ClonesLeaveNoObstacleWithTheSource) {
    auto const robot = std::make_shared<ABBYuMiIRB14000>();
    auto const copy = std::dynamic_pointer_cast<robots::DualArm>(robot->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(typeid(*copy), typeid(robots::DualArm));
    EXPECT_EQ(copy->left, robot->left);
    EXPECT_EQ(copy->right, robot->right);
    EXPECT_EQ(copy->model, "abb_yumi_irb14000");
    for (auto arm = copy->get_next_arm(std::shared_ptr<RobotArm>()); arm; arm = copy->get_next_arm(arm)) {
        for (auto const& obstacle : arm->link_obstacles) EXPECT_EQ(obstacle.robot, arm.get());
    }

    auto const arm_copy = std::dynamic_pointer_cast<RobotArm>(robot->left->clone());
    ASSERT_NE(arm_copy, nullptr);
    for (auto const& obstacle : arm_copy->link_obstacles) EXPECT_EQ(obstacle.robot, arm_copy.get());
    for (auto const& obstacle : robot->left->link_obstacles) EXPECT_EQ(obstacle.robot, robot->left.get());
}

// At the default position (every joint 0) both arms reach to the same point in
// front of the body, less than 3 mm apart at their flanges: the collision
// world, which checks the arms against each other, finds the two hands in
// contact. The default is the data sheet's; plans start elsewhere.
TEST(ABBYuMiIRB14000, DefaultPositionBringsTheHandsTogether) {
    auto const robot = std::make_shared<ABBYuMiIRB14000>();
    Environment environment(robot);
    std::vector<double> home = robot->left->default_position;
    home.insert(home.end(), robot->right->default_position.begin(), robot->right->default_position.end());
    CollisionDetail detail;
    ASSERT_TRUE(environment.check_collision(robot, home, detail));
    ASSERT_NE(detail.robot_obstacle, nullptr);
    ASSERT_NE(detail.other_obstacle, nullptr);
    EXPECT_EQ(detail.robot_obstacle->name, "link_7");
    EXPECT_EQ(detail.other_obstacle->name, "link_7");
    EXPECT_NE(detail.robot_obstacle->robot, detail.other_obstacle->robot);
    EXPECT_LT((robot->left->flange_position().translation() - robot->right->flange_position().translation()).norm(),
              0.003);

    // Each arm alone is free there: the hands only meet each other.
    std::vector<double> apart = home;
    apart[7] = -0.8;  // the right arm turns away from the left one
    EXPECT_FALSE(environment.check_collision(robot, apart));
}

}  // namespace
}  // namespace velkor
