#include "velkor/robots/robot_arm.hpp"

#include <cmath>

#include "velkor/error.hpp"

namespace velkor {

RobotArm::RobotArm(std::size_t degrees_of_freedom, std::vector<double> const& default_position)
    : RobotArm(degrees_of_freedom, degrees_of_freedom, default_position) {}

RobotArm::RobotArm(std::size_t degrees_of_freedom, std::size_t number_joints,
                   std::vector<double> const& default_position)
    : degrees_of_freedom(degrees_of_freedom),
      number_joints(number_joints),
      default_position(default_position),
      joint_position(default_position) {
    if (degrees_of_freedom == 0 || number_joints == 0) {
        throw VelkorError("robot", "The robot's degrees of freedom must to greater than 0.");
    }
    joint_frames.assign(number_joints, Frame::Identity());
    link_obstacles.assign(number_joints + 1, Obstacle());
    link_frames.assign(number_joints + 3, Frame::Identity());
    link_velocities.assign(number_joints + 3, Twist());
    link_accelerations.assign(number_joints + 3, Twist());
    max_velocity.assign(degrees_of_freedom, 0.0);
    max_acceleration.assign(degrees_of_freedom, 0.0);
    max_jerk.assign(degrees_of_freedom, 0.0);
    RobotArm::set_base(Frame::Identity(), Frame::Identity());
}

std::shared_ptr<RobotArm const> RobotArm::get_next_arm(std::shared_ptr<RobotArm const> previous) const {
    if (previous) return nullptr;
    return std::static_pointer_cast<RobotArm const>(shared_from_this());
}

std::shared_ptr<RobotArm> RobotArm::get_next_arm(std::shared_ptr<RobotArm> previous) {
    if (previous) return nullptr;
    return std::static_pointer_cast<RobotArm>(shared_from_this());
}

void RobotArm::set_base(Frame const& base, Frame const& parent) {
    // The base places every link frame: a rotation that is no rotation would
    // distort the TCP and the links' collision geometry.
    require_rigid(base, "robot", "base of robot '" + name + "'");
    this->base = base;
    link_frames[0] = Frame(parent * base);
}

void RobotArm::set_speed(double speed) {
    if (!(speed >= 0.0 && speed <= 1.0)) {
        throw VelkorError("robot", "The speed factor must be between 0 and 1, but is " + std::to_string(speed) + ".");
    }
    auto const scaled = [&](std::vector<double> const& nominal, std::vector<double>& current) {
        for (std::size_t i = 0; i < degrees_of_freedom && i < nominal.size(); ++i) current[i] = nominal[i] * speed;
    };
    scaled(default_max_velocity, max_velocity);
    scaled(default_max_acceleration, max_acceleration);
    scaled(default_max_jerk, max_jerk);
}

void RobotArm::for_link_obstacle(LinkObstacleFunction const& fn) const {
    if (!fn) throw std::bad_function_call();
    std::size_t const d = degrees_of_freedom;
    for (std::size_t i = 0; i <= d && i < link_obstacles.size(); ++i) fn(this, i, link_obstacles[i], false);
    if (end_effector_obstacle) fn(this, d + 1, *end_effector_obstacle, false);
    if (item_obstacle) fn(this, d + 2, *item_obstacle, true);
}

Frame RobotArm::calculate_tcp(std::vector<double> const& q) {
    forward_position(q);
    return tcp_position();
}

double RobotArm::calculate_tcp_speed(std::vector<double> const& q, std::vector<double> const& dq) {
    forward_position(q);
    forward_velocity(q, dq);
    return tcp_velocity().linear().norm();
}

std::vector<double> RobotArm::default_reference() const {
    // Through the virtual getters, so that an arm carrying a child arm gets a
    // reference for the child's joints too.
    std::vector<double> const lower = get_min_position();
    std::vector<double> const upper = get_max_position();
    std::vector<double> reference(lower.size(), 0.0);
    for (std::size_t i = 0; i < reference.size() && i < upper.size(); ++i) {
        if (std::isfinite(lower[i]) && std::isfinite(upper[i])) reference[i] = (lower[i] + upper[i]) * 0.5;
    }
    return reference;
}

std::optional<std::vector<double>> RobotArm::inverse_kinematics(Frame const& tcp,
                                                                std::optional<std::vector<double>> const& reference) {
    return inverse_kinematics(tcp, reference ? *reference : default_reference());
}

std::optional<std::vector<double>> RobotArm::inverse_kinematics(Frame const& tcp,
                                                                std::vector<double> const& reference) {
    // A value that is no number makes no candidate nearest, and a reachable
    // pose would come back without an answer.
    require_finite_joint_values(reference, "Reference configuration");
    // A rotation that is no rotation (mirrored, scaled, sheared) has no joint
    // position: a numeric solver may still settle on one that matches it in
    // position only and answer with it.
    require_rigid(tcp, "robot", "TCP pose");
    auto const result = _inverse_kinematics(tcp, reference);
    if (!result.solution) return std::nullopt;
    return result.solution->joint_position;
}

}  // namespace velkor
