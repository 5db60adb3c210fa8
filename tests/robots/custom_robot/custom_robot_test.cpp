/*
 * Builds small CustomRobot chains in code and compares their frames, Jacobians, link obstacles and
 * inverse kinematics with values composed by hand or measured numerically. A test fills in joint
 * types, axes, link translations and the two index maps, calls forward_position, and then reads
 * the stored link frames and TCP, so a query that takes no configuration answers for the pose set
 * last. Some tests hang a TestArm on the chain as its child, after which positions, limits,
 * Jacobian columns and link indices cover the robot's own part first and the child's behind it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <type_traits>

#include <velkor/custom_robot/custom_robot.hpp>
#include <velkor/error.hpp>

#include "support/test_arm.hpp"

using velkor::Frame;
using velkor::Obstacle;
using velkor::RobotArm;
using velkor::VelkorError;
using velkor::robots::CustomRobot;
using velkor::robots::JointType;
using velkor::testing::TestArm;

namespace {

// A chain of two revolute joints and a prismatic one, with one configuration
// entry that drives nothing (index 3) and one fixed joint at the end.
std::shared_ptr<CustomRobot> planar_robot() {
    // The two arguments are the counts of configuration entries and of joints. In both maps -1
    // means no partner: entry 3 moves no joint, and joint 3, being fixed, reads no entry. There is
    // one link translation more than there are joints, since translation i stands before joint i
    // and the last one behind the final joint.
    auto robot = std::make_shared<CustomRobot>(4, 4);
    robot->link_translations = {Frame::z(0.1), Frame::x(0.4), Frame::x(0.3), Frame::x(0.05), Frame()};
    robot->joint_axes = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    robot->joint_types = {JointType::Revolute, JointType::Revolute, JointType::Prismatic, JointType::Fixed};
    robot->map_joints_to_dofs = {0, 1, 2, -1};
    robot->map_dofs_to_joints = {0, 1, 2, -1};
    robot->min_position = {-3, -3, -0.5, -1};
    robot->max_position = {3, 3, 0.5, 1};
    robot->flange_to_tcp = Frame::from_translation(0, 0, 0.02);
    return robot;
}

// The Jacobian from central differences of the TCP pose.
Eigen::MatrixXd numeric_jacobian(RobotArm& arm, std::vector<double> const& q) {
    // Each column moves one entry by h either way, so the two poses lie 2h apart and their
    // difference is divided by 2h. Rows 0 to 2 take the linear part and rows 3 to 5 the angular
    // part, both in base axes, the layout that calculate_jacobian is compared in.
    double const h = 1e-6;
    Eigen::MatrixXd J(6, static_cast<Eigen::Index>(q.size()));
    for (std::size_t i = 0; i < q.size(); ++i) {
        auto plus = q;
        auto minus = q;
        plus[i] += h;
        minus[i] -= h;
        Frame const a = arm.calculate_tcp(plus);
        Frame const b = arm.calculate_tcp(minus);
        J.col(static_cast<Eigen::Index>(i)).head<3>() = (a.translation() - b.translation()) / (2 * h);
        // a * b^T is the turn from pose b to pose a in base axes; b^T * a would give it in the
        // tool's own axes instead. For an entry that does not turn the TCP the angle is zero up to
        // rounding, so the product stays negligible whatever axis Eigen returns.
        Eigen::AngleAxisd const turn(a.linear() * b.linear().transpose());
        J.col(static_cast<Eigen::Index>(i)).tail<3>() = turn.angle() * turn.axis() / (2 * h);
    }
    return J;
}

}  // namespace

TEST(CustomRobot, ConstructionDefaults) {
    CustomRobot const robot(3);
    EXPECT_EQ(robot.model, "custom");
    EXPECT_EQ(robot.ik_type, 1);
    EXPECT_EQ(robot.map_dofs_to_joints, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(robot.map_joints_to_dofs, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(robot.joint_types, std::vector<JointType>(3, JointType::Revolute));
    EXPECT_EQ(robot.min_position, std::vector<double>(3, 0.0));
    EXPECT_EQ(robot.max_velocity, std::vector<double>(3, 0.0));
    // The unscaled velocities start out empty, unlike max_velocity, which is why the child-arm
    // test fills them before it calls set_speed.
    EXPECT_TRUE(robot.default_max_velocity.empty());
    // Three joints connect four links, the base at index 0 included, so the per-link lists are one
    // longer than the per-joint ones.
    EXPECT_EQ(robot.link_obstacles.size(), 4u);
    EXPECT_EQ(robot.link_translations.size(), 4u);
    ASSERT_TRUE(robot.ik_solver);
    EXPECT_EQ(robot.ik_solver->max_attempts, 128u);
    EXPECT_EQ(robot.ik_solver->lma.max_iterations, 100u);

    // With two arguments each map takes the size of its own index side: two entries look up
    // joints, three joints look up entries.
    CustomRobot const uneven(2, 3);
    EXPECT_EQ(uneven.map_dofs_to_joints.size(), 2u);
    EXPECT_EQ(uneven.map_joints_to_dofs.size(), 3u);
    EXPECT_THROW(CustomRobot(0), VelkorError);
}

TEST(CustomRobot, JointsMoveTheirLinks) {
    auto robot = std::make_shared<CustomRobot>(1);
    robot->joint_axes = {{0, 0, 1}};
    robot->forward_position({M_PI / 2});
    EXPECT_TRUE(robot->get_link_frame(1).linear().col(0).isApprox(Eigen::Vector3d::UnitY()));

    robot->joint_types = {JointType::Prismatic};
    robot->joint_axes = {{0, 0.6, 0.8}};
    robot->forward_position({0.2});
    // The axis has length 1, so the entry is the distance travelled: 0.2 * (0, 0.6, 0.8) = (0,
    // 0.12, 0.16).
    EXPECT_TRUE(robot->tcp_position().translation().isApprox(Eigen::Vector3d(0, 0.12, 0.16)));

    // Behind a turned origin, about a tilted axis and about frame axes either way.
    robot->joint_types = {JointType::Revolute};
    robot->link_translations[0] = Frame::from_euler(0.1, 0.2, 0.3, 0.4, -0.5, 0.6);
    for (Eigen::Vector3d const axis : {Eigen::Vector3d(0, 0.6, 0.8), Eigen::Vector3d(0, -1, 0),
                                       Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, -1)}) {
        robot->joint_axes = {axis};
        robot->forward_position({0.7});
        // The link translation comes first and the joint turns behind it, so the axis is read in
        // the already turned joint frame. With an identity origin, as in the cases above, the two
        // orders could not be told apart.
        Frame const expected(robot->link_translations[0] * Eigen::AngleAxisd(0.7, axis));
        EXPECT_TRUE(robot->get_link_frame(1).isApprox(expected, 1e-12)) << axis.transpose();
        // Compared exactly, because isApprox would let a slightly wrong bottom row pass, and a
        // frame is only a rigid transform while this row is 0 0 0 1.
        EXPECT_EQ(robot->get_link_frame(1).matrix().row(3), Eigen::RowVector4d(0, 0, 0, 1));
    }
}

TEST(CustomRobot, ForwardKinematicsFollowsTheChain) {
    auto robot = planar_robot();
    std::vector<double> const q{0.3, -0.7, 0.2, 5.0};
    robot->forward_position(q);
    Frame const expected = Frame::z(0.1) * Frame::Rz(0.3) * Frame::x(0.4) * Frame::Ry(-0.7) * Frame::x(0.3) *
                           Frame::x(0.2) * Frame::x(0.05) * Frame::z(0.02);
    EXPECT_TRUE(robot->tcp_position().isApprox(expected, 1e-12));
    // Four joints give link frames 0 to 4, so index 4 is the end link. The flange is that frame
    // itself, without the 0.02 of flange_to_tcp.
    EXPECT_TRUE(robot->flange_position().isApprox(robot->get_link_frame(4)));
    // The undriven entry changes nothing.
    robot->forward_position({0.3, -0.7, 0.2, -5.0});
    EXPECT_TRUE(robot->tcp_position().isApprox(expected, 1e-12));
    // The undriven entry is replaced by 0, so two configurations that differ only there, such as
    // 5.0 and -5.0, become equal after filtering.
    EXPECT_EQ(robot->filter_relevant_config(q), (std::vector<double>{0.3, -0.7, 0.2, 0.0}));
}

TEST(CustomRobot, JacobianMatchesFiniteDifferences) {
    auto robot = planar_robot();
    std::vector<double> const q{0.3, -0.7, 0.2, 0.0};
    Eigen::MatrixXd const expected = numeric_jacobian(*robot, q);
    // calculate_jacobian takes no configuration and works from the frames of the last
    // forward_position, so the robot has to be posed at q before the call.
    robot->forward_position(q);
    Eigen::MatrixXd const J = robot->calculate_jacobian();
    ASSERT_EQ(J.cols(), 4);
    EXPECT_LT((J - expected).cwiseAbs().maxCoeff(), 1e-8) << J << "\n\n" << expected;
    EXPECT_TRUE(J.col(2).tail<3>().isZero());  // prismatic: no rotation
    EXPECT_TRUE(J.col(3).isZero());            // drives nothing
}

// Each of the three velocity and acceleration calls has to throw the same robot error. A call that
// returns normally is reported by ADD_FAILURE, and an exception of another type leaves the loop
// and fails the test.
TEST(CustomRobot, VelocityKinematicsAreNotAvailable) {
    auto robot = planar_robot();
    for (auto const& call : std::vector<std::function<void()>>{
             [&] { robot->forward_velocity({0, 0, 0, 0}, {0, 0, 0, 0}); },
             [&] { robot->forward_acceleration({0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}); },
             [&] { robot->calculate_tcp_speed({0, 0, 0, 0}, {0, 0, 0, 0}); },
         }) {
        try {
            call();
            ADD_FAILURE() << "expected a VelkorError";
        } catch (VelkorError const& e) {
            EXPECT_EQ(e.category, "robot");
            EXPECT_EQ(e.message, "The forward velocity calculation is currently not implemented for custom robots.");
        }
    }
}

TEST(CustomRobot, ChildArmExtendsTheRobot) {
    auto robot = std::make_shared<CustomRobot>(1);
    robot->joint_types = {JointType::Prismatic};
    robot->joint_axes = {{1, 0, 0}};
    robot->min_position = {-1};
    robot->max_position = {1};
    robot->max_velocity = {0.5};
    robot->joint_position = {0.25};
    auto child = std::make_shared<TestArm>();
    child->joint_position.assign(6, 0.1);
    robot->child = child;

    EXPECT_EQ(robot->get_degrees_of_freedom(), 7u);
    auto const position = robot->get_position();
    ASSERT_EQ(position.size(), 7u);
    EXPECT_EQ(position[0], 0.25);
    EXPECT_EQ(position[6], 0.1);
    EXPECT_EQ(robot->get_max_velocity().size(), 7u);
    EXPECT_EQ(robot->get_min_position().front(), -1.0);

    std::vector<double> const q{0.4, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    robot->forward_position(q);
    // Indices 0 and 1 are the robot's own base and moving link; index 2 is the child's base link.
    // It coincides with the robot's end link because the child is mounted there.
    EXPECT_TRUE(robot->get_link_frame(2).isApprox(robot->link_frames[1]));
    EXPECT_TRUE(robot->get_link_frame(2).translation().isApprox(Eigen::Vector3d(0.4, 0, 0)));
    EXPECT_TRUE(robot->tcp_position().isApprox(child->tcp_position()));
    // The child stands on the end link; its own base is not applied.
    child->set_base(Frame(), Frame());
    // The child's base has to be the identity while this reference pose is taken, since an arm on
    // its own does apply its base. Afterwards the base is moved by 1 m along y, and the pose under
    // the robot must not shift with it.
    Frame const alone = child->calculate_tcp({0.1, 0.2, 0.3, 0.4, 0.5, 0.6});
    child->set_base(Frame::y(1.0), Frame());
    robot->forward_position(q);
    EXPECT_TRUE(robot->tcp_position().isApprox(Frame(Frame::x(0.4) * alone)));

    // A whole position is stored split: the robot's own entry and the child's.
    robot->set_position(q);
    EXPECT_EQ(robot->joint_position, std::vector<double>{0.4});
    EXPECT_EQ(child->joint_position, std::vector<double>(q.begin() + 1, q.end()));
    EXPECT_EQ(robot->get_position(), q);

    Eigen::MatrixXd const J = robot->calculate_jacobian();
    ASSERT_EQ(J.cols(), 7);
    EXPECT_LT((J - numeric_jacobian(*robot, q)).cwiseAbs().maxCoeff(), 1e-8);

    // set_speed scales the unscaled limits, which this robot does not get from its constructor, so
    // they are given first: 0.5 * 0.5 = 0.25 for the robot's own entry.
    robot->default_max_velocity = {0.5};
    robot->set_speed(0.5);
    EXPECT_DOUBLE_EQ(robot->get_max_velocity()[0], 0.25);
    EXPECT_DOUBLE_EQ(robot->get_max_velocity()[6], 1.0);
}

TEST(CustomRobot, ChildObstaclesFollowTheChain) {
    auto robot = std::make_shared<CustomRobot>(2, 3);
    robot->map_joints_to_dofs = {0, 1, -1};
    robot->map_dofs_to_joints = {0, 1};
    robot->joint_types = {JointType::Revolute, JointType::Revolute, JointType::Fixed};
    robot->end_effector_obstacle = Obstacle("tool", velkor::Sphere{0.1f}, Frame(), "000000", 0.0f);
    robot->item_obstacle = Obstacle("item", velkor::Sphere{0.1f}, Frame(), "000000", 0.0f);

    struct Report {
        RobotArm const* arm;
        std::size_t index;
        bool is_item;
    };
    std::vector<Report> reports;
    auto const record = [&](RobotArm const* arm, std::size_t index, Obstacle const&, bool is_item) {
        reports.push_back({arm, index, is_item});
    };
    // Three joints give links 0 to 3, then the tool takes index 4 and the item index 5, so the
    // item is last and the only report expected to carry the flag.
    robot->for_link_obstacle(record);
    // Every link of the chain, then the tool on the flange and the item on the TCP.
    ASSERT_EQ(reports.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(reports[i].index, i);
    EXPECT_TRUE(reports[5].is_item);
    robot->forward_position({0.1, 0.2});
    EXPECT_TRUE(robot->get_link_frame(5).isApprox(robot->tcp_position()));

    auto child = std::make_shared<TestArm>();
    robot->child = child;
    reports.clear();
    robot->for_link_obstacle(record);
    // The robot's own links keep indices 0 to 3 and the child's seven, its base and six moving
    // links, follow as 4 to 10. The tool and item set on the robot itself are no longer reported
    // once a child is present, otherwise there would be 13.
    ASSERT_EQ(reports.size(), 4u + 7u);
    for (auto const& r : reports) EXPECT_EQ(r.arm, robot.get());
    EXPECT_EQ(reports[4].index, 4u);  // the child's base link
    EXPECT_EQ(reports.back().index, 10u);
    robot->forward_position({0.1, 0.2, 0, 0, 0, 0, 0, 0});
    // A child link's index is its own index plus the robot's four links: 4 + 6 = 10. The
    // configuration above has eight values, two for the robot and six for the child.
    EXPECT_TRUE(robot->get_link_frame(10).isApprox(child->get_link_frame(6)));
    EXPECT_THROW(robot->for_link_obstacle(nullptr), std::bad_function_call);
}

TEST(CustomRobot, CloneSharesSolverAndChild) {
    auto robot = planar_robot();
    robot->child = std::make_shared<TestArm>();
    auto const clone = std::dynamic_pointer_cast<CustomRobot>(robot->clone());
    ASSERT_TRUE(clone);
    // Solver and child are shared pointers to the same objects, so changing the child through the
    // clone also changes it for the source robot. The robot's own vectors, such as joint_position,
    // are separate copies.
    EXPECT_EQ(clone->ik_solver, robot->ik_solver);
    EXPECT_EQ(clone->child, robot->child);
    clone->joint_position[0] = 1.0;
    EXPECT_EQ(robot->joint_position[0], 0.0);
    EXPECT_EQ(clone->link_translations.size(), robot->link_translations.size());
}

TEST(CustomRobot, InverseKinematicsReachesPosesOfRobotAndChild) {
    auto robot = planar_robot();
    robot->child = std::make_shared<TestArm>();
    std::vector<double> const q{0.3, -0.2, 0.1, 0.0, 0.2, 0.3, -0.4, 0.5, 0.6, -0.7};
    Frame const target = robot->calculate_tcp(q);
    auto const answer = robot->inverse_kinematics(target, std::nullopt);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 10u);
    // The answer is judged by the pose it reaches and not by its joint values, since different
    // configurations can reach one pose and entry 3 moves nothing at all.
    Frame const reached = robot->calculate_tcp(*answer);
    EXPECT_LT(reached.translational_distance(target), 1e-3);
    EXPECT_LT(reached.angular_distance(target), 1e-3);
}

TEST(CustomRobot, JointKindsAreNestedInTheClassWithTheirNumbers) {
    // The enumeration is velkor::robots::CustomRobot::JointType: Revolute 0,
    // Continuous 1, Prismatic 2, Fixed 3; the namespace-level name is the same type.
    static_assert(std::is_same_v<JointType, CustomRobot::JointType>);
    struct Row {
        CustomRobot::JointType kind;
        std::int32_t number;
    };
    for (auto const& row : {Row{CustomRobot::JointType::Revolute, 0}, Row{CustomRobot::JointType::Continuous, 1},
                            Row{CustomRobot::JointType::Prismatic, 2}, Row{CustomRobot::JointType::Fixed, 3}}) {
        EXPECT_EQ(static_cast<std::int32_t>(row.kind), row.number);
    }
}
