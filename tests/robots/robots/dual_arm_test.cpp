/*
 * Tests a robot made of two arms that it holds by shared pointer. The tests keep their own
 * pointers to the arms, act through the body and read the effect on the arms, or change an arm and
 * read it back through the body. A joint vector passed through the body is the left arm's values
 * followed by the right arm's, and the body's base serves as parent frame for both arms. Refused
 * input is checked both for its exact message and for having left the arms as they were.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <velkor/error.hpp>
#include <velkor/robots/dual_arm.hpp>

#include "support/test_arm.hpp"

using velkor::Frame;
using velkor::RobotArm;
using velkor::robots::DualArm;
using velkor::testing::JointSpec;
using velkor::testing::JsonTestArm;
using velkor::testing::TestArm;

namespace {

// The second value of the specs alternates, so seven joints give 2, 1, 2, 1, 2, 1, 2 and
// neighbouring joints never share it. The name is set after construction because the constructor
// is given only the specs.
std::shared_ptr<TestArm> arm_named(std::string const& name, std::size_t joints = 7) {
    std::vector<JointSpec> specs;
    for (std::size_t i = 0; i < joints; ++i) specs.push_back({{0, 0, 0.1}, static_cast<int>(i % 2 == 0 ? 2 : 1)});
    auto arm = std::make_shared<TestArm>(specs);
    arm->name = name;
    return arm;
}

}  // namespace

TEST(DualArm, NamesFollowTheArms) {
    struct Case {
        std::string left, right, robot, left_after, right_after;
    };
    // The robot's name is built from the names the arms came with, and the arms are renamed only
    // if those are equal: "arm" and "arm" give "DualArm: arm - arm", after which the arms are
    // called "arm (Left)" and "arm (Right)".
    for (auto const& c : std::vector<Case>{
             {"arm", "arm", "DualArm: arm - arm", "arm (Left)", "arm (Right)"},
             {"a", "b", "DualArm: a - b", "a", "b"},
             {"", "", "DualArm:  - ", " (Left)", " (Right)"},
         }) {
        // Constructing a DualArm can rename the arms passed in, so every case needs new ones.
        auto left = arm_named(c.left);
        auto right = arm_named(c.right);
        DualArm const robot(left, right);
        EXPECT_EQ(robot.name, c.robot);
        EXPECT_EQ(robot.model, "dual_arm");
        EXPECT_EQ(left->name, c.left_after);
        EXPECT_EQ(right->name, c.right_after);
    }
}

TEST(DualArm, RefusesMissingArmsAndOneArmOnBothSides) {
    auto arm = arm_named("arm");
    struct Case {
        std::shared_ptr<RobotArm> left, right;
        char const* message;
    };
    // The same arm serves the last two cases, so the name check after the loop covers both
    // refusals. In the last case the two names are equal, which would trigger the side suffix if
    // the constructor renamed before it checked.
    for (auto const& c : std::vector<Case>{
             {nullptr, arm_named("r"), "A dual arm robot needs a left and a right arm."},
             {arm, nullptr, "A dual arm robot needs a left and a right arm."},
             {arm, arm, "A dual arm robot needs two different arms."},
         }) {
        try {
            DualArm const robot(c.left, c.right);
            // Reached only when construction did not throw. The failure is non-fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (velkor::VelkorError const& e) {
            EXPECT_EQ(e.category, "robot");
            EXPECT_EQ(e.message, c.message);
        }
    }
    EXPECT_EQ(arm->name, "arm");  // left as it was
}

TEST(DualArm, NumbersItsArmsAndWalksThemInOrder) {
    auto left = arm_named("l");
    auto right = arm_named("r");
    auto robot = std::make_shared<DualArm>(left, right);
    // The body and the left arm share an id; the two arms get consecutive ones, 1024 and 1025.
    EXPECT_EQ(robot->id, 1024u);
    EXPECT_EQ(left->id, 1024u);
    EXPECT_EQ(right->id, 1025u);

    // A null pointer starts the walk and each returned arm is passed back to get the next. Null
    // comes back after the right arm, and also for an arm that does not belong to this robot, so a
    // loop over the arms ends in both cases.
    std::shared_ptr<RobotArm> arm = robot->get_next_arm(std::shared_ptr<RobotArm>());
    EXPECT_EQ(arm, left);
    arm = robot->get_next_arm(arm);
    EXPECT_EQ(arm, right);
    EXPECT_EQ(robot->get_next_arm(arm), nullptr);
    EXPECT_EQ(robot->get_next_arm(std::shared_ptr<RobotArm>(arm_named("other"))), nullptr);

    std::shared_ptr<DualArm const> const constant = robot;
    // A const robot is walked with pointers to const arms, in the same order and over the same
    // objects.
    EXPECT_EQ(constant->get_next_arm(std::shared_ptr<RobotArm const>()), left);
    EXPECT_EQ(constant->get_next_arm(std::shared_ptr<RobotArm const>(left)), right);
}

TEST(DualArm, JointVectorsHoldTheLeftArmFirst) {
    auto left = arm_named("l", 7);
    auto right = arm_named("r", 7);
    // Each arm gets its own constant, so a value shows which side it came from: index 6 is the
    // last joint of the left arm and index 7 the first of the right.
    left->joint_position.assign(7, 1.0);
    right->joint_position.assign(7, 2.0);
    left->max_velocity.assign(7, 3.0);
    right->max_velocity.assign(7, 4.0);
    DualArm const robot(left, right);
    EXPECT_EQ(robot.get_degrees_of_freedom(), 14u);
    auto const position = robot.get_position();
    ASSERT_EQ(position.size(), 14u);
    EXPECT_EQ(position[6], 1.0);
    EXPECT_EQ(position[7], 2.0);
    auto const velocity = robot.get_max_velocity();
    EXPECT_EQ(velocity[0], 3.0);
    EXPECT_EQ(velocity[13], 4.0);
    for (auto const& limits : {robot.get_min_position(), robot.get_max_position(), robot.get_max_acceleration(),
                               robot.get_max_jerk()}) {
        EXPECT_EQ(limits.size(), 14u);
    }
}

TEST(DualArm, ForwardKinematicsSplitsTheJointVector) {
    auto left = arm_named("l", 7);
    auto right = arm_named("r", 7);
    auto robot = std::make_shared<DualArm>(left, right);
    std::vector<double> q(14);
    // The values run from 0.0 to 1.3 without repeating, so swapped or shifted halves would show.
    // The left arm must receive 0.0 to 0.6 and the right arm 0.7 to 1.3.
    for (std::size_t i = 0; i < 14; ++i) q[i] = 0.1 * static_cast<double>(i);
    robot->forward_position(q);
    // Copied before calculate_tcp is called on the same arms, so the frames compared are the ones
    // the body's forward_position left behind.
    Frame const left_tcp = left->tcp_position();
    Frame const right_tcp = right->tcp_position();
    EXPECT_TRUE(left_tcp.isApprox(left->calculate_tcp(std::vector<double>(q.begin(), q.begin() + 7))));
    EXPECT_TRUE(right_tcp.isApprox(right->calculate_tcp(std::vector<double>(q.begin() + 7, q.end()))));
}

TEST(DualArm, ControlRateIsTheLeftArms) {
    auto left = arm_named("l");
    auto right = arm_named("r");
    // The right arm's rate is not even a fallback: with 500 there and none on the left, the body
    // reports no rate. The left rate is set after construction, so the body has to look it up at
    // each call.
    right->control_rate = 500.0;
    DualArm robot(left, right);
    EXPECT_FALSE(robot.get_control_rate());
    left->control_rate = 250.0;
    EXPECT_EQ(robot.get_control_rate(), 250.0);
}

TEST(DualArm, CloneSharesTheArms) {
    auto robot = std::make_shared<DualArm>(arm_named("l"), arm_named("r"));
    robot->base = Frame::from_translation(1, 2, 3);
    auto const clone = std::dynamic_pointer_cast<DualArm>(robot->clone());
    ASSERT_TRUE(clone);
    EXPECT_NE(clone, robot);
    EXPECT_EQ(clone->name, robot->name);
    EXPECT_TRUE(clone->base.isApprox(robot->base));
    // Written through the clone and read through the original, which works only because both point
    // to the same left arm.
    clone->get_next_arm(std::shared_ptr<RobotArm>())->joint_position[0] = 0.75;
    EXPECT_EQ(robot->get_position()[0], 0.75);
}

TEST(DualArm, MovingTheBodyMovesBothArms) {
    auto left = arm_named("l");
    auto right = arm_named("r");
    left->set_base(Frame::from_translation(0, 0.2, 0), Frame());
    right->set_base(Frame::from_translation(0, -0.2, 0), Frame());
    DualArm robot(left, right);
    std::vector<double> const q(14, 0.3);
    robot.forward_position(q);
    Frame const left_before = left->tcp_position();
    Frame const right_before = right->tcp_position();

    // The joint values are the same before and after, so only the base can move the TCPs, by
    // exactly (1, 0, 0).
    robot.set_base(Frame::from_translation(1, 0, 0), Frame());
    robot.forward_position(q);
    EXPECT_TRUE(left->tcp_position().translation().isApprox(left_before.translation() + Eigen::Vector3d(1, 0, 0)));
    EXPECT_TRUE(right->tcp_position().translation().isApprox(right_before.translation() + Eigen::Vector3d(1, 0, 0)));
    // An arm's own base stays relative to the body; only its parent frame has changed. Adding the
    // body's offset here too would count it twice.
    EXPECT_TRUE(left->base.isApprox(Frame::from_translation(0, 0.2, 0)));
    EXPECT_TRUE(right->base.isApprox(Frame::from_translation(0, -0.2, 0)));

    // A body placement that is no rigid transform is refused before either arm moves.
    robot.name = "pair";
    Frame mirrored = Frame::from_translation(2, 0, 0);
    // Negating one column keeps all columns at unit length and perpendicular, but turns the
    // rotation into a reflection with determinant -1.
    mirrored.linear().col(0) *= -1.0;
    try {
        robot.set_base(mirrored, Frame());
        ADD_FAILURE() << "no error";
    } catch (velkor::VelkorError const& error) {
        EXPECT_EQ(error.message, "The base of robot 'pair' must be a rigid transform (an orthonormal rotation and a "
                                 "translation within 10000 m of the origin).");
    }
    // The refused x of 2 must show up nowhere: the body stays at x = 1, and the left arm's first
    // frame is still (1, 0, 0) plus its own (0, 0.2, 0).
    EXPECT_TRUE(robot.base.isApprox(Frame::from_translation(1, 0, 0)));
    EXPECT_TRUE(left->link_frames[0].isApprox(Frame::from_translation(1, 0.2, 0)));
}

TEST(DualArm, SpeedScalesBothArms) {
    auto left = arm_named("l");
    auto right = arm_named("r");
    DualArm robot(left, right);
    robot.set_speed(0.5);
    // Half of the test arm's nominal limit of 2.0, for all 14 joints.
    for (double v : robot.get_max_velocity()) EXPECT_DOUBLE_EQ(v, 1.0);
}

TEST(DualArm, JsonRoundTripKeepsArmsAndBody) {
    // Each call builds new arms, so the robot that reads shares none with the one that wrote. The
    // arm names differ, which keeps the constructor from adding side suffixes that would then
    // appear in the JSON.
    auto make = [] {
        auto left = std::make_shared<JsonTestArm>(TestArm::six_axis());
        auto right = std::make_shared<JsonTestArm>(TestArm::six_axis());
        left->name = "left";
        right->name = "right";
        return std::make_shared<DualArm>(left, right);
    };
    auto robot = make();
    robot->name = "twins";
    robot->left->joint_position[2] = 0.5;
    robot->right->set_base(Frame::from_translation(0, -0.3, 0), Frame());
    robot->set_base(Frame::from_translation(2, 0, 0), Frame());
    nlohmann::json j;
    robot->to_json(j);
    EXPECT_EQ(j.at("model"), "dual_arm");
    ASSERT_EQ(j.at("children").size(), 2u);
    EXPECT_EQ(j.at("children")[0].at("name"), "left");

    auto copy = make();
    // Reading fills the arms the robot already has, so the copy needs its two arms beforehand.
    copy->from_json(j);
    EXPECT_EQ(copy->name, "twins");
    EXPECT_EQ(copy->left->joint_position[2], 0.5);
    EXPECT_TRUE(copy->right->base.isApprox(Frame::from_translation(0, -0.3, 0)));
    EXPECT_TRUE(copy->base.isApprox(Frame::from_translation(2, 0, 0)));
    // The body's base reaches the arms as their parent frame.
    EXPECT_TRUE(copy->right->get_link_frame(0).isApprox(Frame::from_translation(2, -0.3, 0)));
}

TEST(DualArm, JsonWithoutTwoChildrenChangesNoArm) {
    auto left = std::make_shared<JsonTestArm>(TestArm::six_axis());
    auto right = std::make_shared<JsonTestArm>(TestArm::six_axis());
    left->name = "left";
    right->name = "right";
    DualArm robot(left, right);
    // Three children cannot be matched to two arms, so none of them is applied, while the body's
    // own model and name still are.
    nlohmann::json const j = {{"model", "m"}, {"name", "n"}, {"children", {{{"name", "x"}}, {{"name", "y"}}, {{"name", "z"}}}}};
    robot.from_json(j);
    EXPECT_EQ(robot.model, "m");
    EXPECT_EQ(robot.name, "n");
    EXPECT_EQ(left->name, "left");
    EXPECT_EQ(right->name, "right");
    // A document that is no JSON object is ignored without an error.
    robot.from_json(nlohmann::json::array());
    EXPECT_EQ(robot.name, "n");
}
