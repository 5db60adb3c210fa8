// Joint vectors of the wrong length given to any joint-space call of a robot
// are refused with a VelkorError before anything is read from them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <velkor/custom_robot/custom_robot.hpp>
#include <velkor/environment/environment.hpp>
#include <velkor/error.hpp>
#include <velkor/robots/dual_arm.hpp>
#include <velkor/robots/franka_panda.hpp>
#include <velkor/robots/universal_ur5e.hpp>

namespace velkor {
namespace {

using Joints = std::vector<double>;

// There is one link translation more than there are joints: the fourth follows the last joint and
// is the identity here. All per-joint lists must have three entries to match the constructor
// argument.
std::shared_ptr<robots::CustomRobot> three_joint_custom_robot() {
    auto robot = std::make_shared<robots::CustomRobot>(3);
    robot->link_translations = {Frame::z(0.1), Frame::x(0.4), Frame::x(0.3), Frame()};
    robot->joint_axes = {{0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
    robot->joint_types = {robots::JointType::Revolute, robots::JointType::Revolute, robots::JointType::Revolute};
    robot->min_position = {-3, -3, -3};
    robot->max_position = {3, 3, 3};
    return robot;
}

struct NamedRobot {
    std::string name;
    std::shared_ptr<Robot> robot;
    bool has_rates = true;  // custom robots compute no TCP velocities yet
};

// A call that reads one joint vector of the given values, the others of the right length.
struct Call {
    std::string name;
    // Takes the vector under test as its last argument. The generic lambdas in the table convert
    // to this signature, so one loop can run them all on any robot.
    std::function<void(std::shared_ptr<Robot> const&, Joints const&)> run;
    bool arms_only = false;  // needs a single arm (the TCP of one arm)
    bool rates = false;      // computes velocities or accelerations
};

// Null for a robot that is no RobotArm. The arms_only calls dereference the result without a
// check, so the loop has to skip them for such robots.
std::shared_ptr<RobotArm> arm_of(std::shared_ptr<Robot> const& robot) {
    return std::dynamic_pointer_cast<RobotArm>(robot);
}

// The current joint position serves as a vector of matching length: 6 values for the UR5e, 7 for
// the Panda and 13 for the dual arm made of both.
Joints right_length(std::shared_ptr<Robot> const& robot) { return robot->get_position(); }

TEST(JointVectorSize, WrongLengthsAreRefused) {
    std::vector<NamedRobot> const robots{
        {"Panda", std::make_shared<robots::FrankaPanda>()},
        {"UR5e", std::make_shared<robots::UniversalUR5e>()},
        {"dual arm", std::make_shared<robots::DualArm>(std::make_shared<robots::UniversalUR5e>(),
                                                        std::make_shared<robots::FrankaPanda>())},
        {"custom robot", three_joint_custom_robot(), false},
    };
    // A call that dereferences arm_of must set arms_only, and one that computes rates must set
    // rates; otherwise the loop runs it on a robot that cannot do it.
    std::vector<Call> const calls{
        {"forward_position", [](auto const& robot, Joints const& q) { robot->forward_position(q); }},
        {"forward_velocity of q",
         [](auto const& robot, Joints const& q) { robot->forward_velocity(q, right_length(robot)); }, false, true},
        {"forward_velocity of dq",
         [](auto const& robot, Joints const& dq) { robot->forward_velocity(right_length(robot), dq); }, false,
         true},
        {"forward_acceleration of ddq",
         [](auto const& robot, Joints const& ddq) {
             robot->forward_acceleration(right_length(robot), right_length(robot), ddq);
         },
         false, true},
        {"calculate_tcp", [](auto const& robot, Joints const& q) { arm_of(robot)->calculate_tcp(q); }, true},
        {"calculate_tcp_speed",
         [](auto const& robot, Joints const& q) { arm_of(robot)->calculate_tcp_speed(q, q); }, true, true},
        {"inverse_kinematics reference",
         [](auto const& robot, Joints const& reference) {
             auto const arm = arm_of(robot);
             // The target is computed from the robot's current joints, so it is a pose the arm can
             // reach and the reference is the only argument that can be at fault.
             arm->inverse_kinematics(arm->calculate_tcp(right_length(robot)), reference);
         },
         true},
        {"Environment::check_collision",
         [](auto const& robot, Joints const& q) {
             // A new environment for each call, so one refused vector cannot affect the next call.
             Environment environment(robot);
             environment.check_collision(robot, q);
         }},
        {"Environment::update_joint_position",
         [](auto const& robot, Joints const& q) {
             Environment environment(robot);
             environment.update_joint_position(robot, q);
         }},
    };
    for (auto const& [name, robot, has_rates] : robots) {
        std::size_t const dof = robot->get_degrees_of_freedom();
        for (auto const& call : calls) {
            if ((call.arms_only && !arm_of(robot)) || (call.rates && !has_rates)) continue;
            // The right length works.
            EXPECT_NO_THROW(call.run(robot, right_length(robot))) << name << ", " << call.name;
            // Besides empty and far too short vectors, this tries one value too few and one too
            // many, where a loose check would slip. For the UR5e the sizes are 0, 2, 5, 7 and 13.
            // The subtraction is unsigned and relies on at least one joint; with three joints the
            // size 2 simply occurs twice.
            for (std::size_t const size : {std::size_t{0}, std::size_t{2}, dof - 1, dof + 1, dof + 7}) {
                SCOPED_TRACE(name + ", " + call.name + ", " + std::to_string(size) + " values");
                try {
                    // The values are finite and ordinary, so only their number is wrong.
                    call.run(robot, Joints(size, 0.1));
                    ADD_FAILURE() << "no error";
                } catch (VelkorError const& error) {
                    // Looking for this phrase keeps a VelkorError thrown for some other reason
                    // from passing as the length check.
                    EXPECT_NE(error.message.find("degrees of freedom"), std::string::npos) << error.message;
                }
            }
        }
    }
}

}  // namespace
}  // namespace velkor
