#include "velkor/custom_robot/custom_robot.hpp"

#include <cmath>

#include "velkor/error.hpp"

namespace velkor::robots {

namespace {

std::vector<double> append(std::vector<double> own, std::vector<double> const& more) {
    own.insert(own.end(), more.begin(), more.end());
    return own;
}

// Rotation by `angle` about `axis` (used as given, not normalised), right-hand rule.
Frame axis_rotation(Eigen::Vector3d const& a, double angle) {
    double const c = std::cos(angle);
    double const s = std::sin(angle);
    Eigen::Matrix3d cross;
    cross << 0, -a.z(), a.y(), a.z(), 0, -a.x(), -a.y(), a.x(), 0;
    Frame f;
    f.linear() = c * Eigen::Matrix3d::Identity() + s * cross + (1.0 - c) * a * a.transpose();
    return f;
}

}  // namespace

CustomRobot::CustomRobot(std::size_t degrees_of_freedom) : CustomRobot(degrees_of_freedom, degrees_of_freedom) {}

CustomRobot::CustomRobot(std::size_t degrees_of_freedom, std::size_t number_joints)
    : RobotArm(degrees_of_freedom, number_joints, std::vector<double>(degrees_of_freedom, 0.0)) {
    model = "custom";
    ik_type = IKType::numeric;
    min_position.assign(degrees_of_freedom, 0.0);
    max_position.assign(degrees_of_freedom, 0.0);
    max_velocity.assign(degrees_of_freedom, 0.0);
    max_acceleration.assign(degrees_of_freedom, 0.0);
    max_jerk.assign(degrees_of_freedom, 0.0);

    config_joint_names.assign(degrees_of_freedom, "");
    map_dofs_to_joints.assign(degrees_of_freedom, 0);
    link_translations.assign(number_joints + 1, Frame::Identity());
    joint_axes.assign(number_joints, Eigen::Vector3d::UnitX());
    joint_types.assign(number_joints, JointType::Revolute);
    joint_names.assign(number_joints, "");
    map_joints_to_dofs.assign(number_joints, 0);
    if (degrees_of_freedom == number_joints) {
        for (std::size_t k = 0; k < number_joints; ++k) {
            map_joints_to_dofs[k] = static_cast<std::int32_t>(k);
            map_dofs_to_joints[k] = static_cast<std::int32_t>(k);
        }
    }
    ik_solver = std::make_shared<kinematics::NumericIK>();
}

std::vector<double> CustomRobot::filter_relevant_config(std::vector<double> const& q) const {
    std::vector<double> chain(number_joints, 0.0);
    for (std::size_t j = 0; j < number_joints; ++j) {
        auto const i = map_joints_to_dofs[j];
        if (i >= 0 && static_cast<std::size_t>(i) < q.size()) chain[j] = q[static_cast<std::size_t>(i)];
    }
    return chain;
}

std::shared_ptr<Robot> CustomRobot::clone() const { return std::shared_ptr<Robot>(new CustomRobot(*this)); }

std::size_t CustomRobot::get_degrees_of_freedom() const {
    return degrees_of_freedom + (child ? child->get_degrees_of_freedom() : 0);
}

std::vector<double> CustomRobot::get_position() const {
    return child ? append(joint_position, child->get_position()) : joint_position;
}

void CustomRobot::set_position(std::vector<double> const& q) {
    if (!child) {
        joint_position = q;
        return;
    }
    auto const own = q.begin() + static_cast<std::ptrdiff_t>(std::min(q.size(), degrees_of_freedom));
    joint_position.assign(q.begin(), own);
    child->set_position(std::vector<double>(own, q.end()));
}

std::vector<double> CustomRobot::get_min_position() const {
    return child ? append(min_position, child->get_min_position()) : min_position;
}

std::vector<double> CustomRobot::get_max_position() const {
    return child ? append(max_position, child->get_max_position()) : max_position;
}

std::vector<double> CustomRobot::get_max_velocity() const {
    return child ? append(max_velocity, child->get_max_velocity()) : max_velocity;
}

std::vector<double> CustomRobot::get_max_acceleration() const {
    return child ? append(max_acceleration, child->get_max_acceleration()) : max_acceleration;
}

std::vector<double> CustomRobot::get_max_jerk() const {
    return child ? append(max_jerk, child->get_max_jerk()) : max_jerk;
}

void CustomRobot::forward_position(std::vector<double> const& q) {
    require_joint_values(q, "Joint position");
    std::size_t const n = number_joints;
    std::vector<double> const chain = filter_relevant_config(q);
    for (std::size_t j = 0; j < n; ++j) {
        joint_frames[j] = Frame(link_frames[j] * link_translations[j]);
        switch (joint_types[j]) {
            case JointType::Revolute:
            case JointType::Continuous:
                link_frames[j + 1] = Frame(joint_frames[j] * axis_rotation(joint_axes[j], chain[j]));
                break;
            case JointType::Prismatic: {
                Frame shift;
                shift.translation() = chain[j] * joint_axes[j];
                link_frames[j + 1] = Frame(joint_frames[j] * shift);
                break;
            }
            case JointType::Fixed:
                link_frames[j + 1] = joint_frames[j];
                break;
        }
    }
    link_frames[n + 1] = link_frames[n];
    link_frames[n + 2] = Frame(link_frames[n] * flange_to_tcp);

    if (child) {
        child->link_frames[0] = link_frames[n];
        std::vector<double> rest;
        if (q.size() > degrees_of_freedom) rest.assign(q.begin() + static_cast<std::ptrdiff_t>(degrees_of_freedom), q.end());
        child->forward_position(rest);
    }
}

void CustomRobot::forward_velocity(std::vector<double> const&, std::vector<double> const&) {
    throw VelkorError("robot", "The forward velocity calculation is currently not implemented for custom robots.");
}

void CustomRobot::forward_acceleration(std::vector<double> const&, std::vector<double> const&,
                                       std::vector<double> const&) {
    throw VelkorError("robot", "The forward velocity calculation is currently not implemented for custom robots.");
}

void CustomRobot::set_speed(double speed) {
    RobotArm::set_speed(speed);
    if (child) child->set_speed(speed);
}

void CustomRobot::for_link_obstacle(LinkObstacleFunction const& fn) const {
    if (!fn) throw std::bad_function_call();
    std::size_t const n = number_joints;
    for (std::size_t i = 0; i <= n; ++i) fn(this, i, link_obstacles[i], false);
    if (child) {
        child->for_link_obstacle([&](RobotArm const*, std::size_t index, Obstacle const& obstacle, bool is_item) {
            fn(this, index + n + 1, obstacle, is_item);
        });
        return;
    }
    if (end_effector_obstacle) fn(this, n + 1, *end_effector_obstacle, false);
    if (item_obstacle) fn(this, n + 2, *item_obstacle, true);
}

Frame const& CustomRobot::get_link_frame(std::size_t index) const {
    if (child && index >= number_joints + 1) return child->get_link_frame(index - number_joints - 1);
    return link_frames[index];
}

Frame CustomRobot::tcp_position() const { return child ? child->tcp_position() : link_frames.back(); }

Twist CustomRobot::tcp_velocity() const { return child ? child->tcp_velocity() : link_velocities.back(); }

Twist CustomRobot::tcp_acceleration() const {
    return child ? child->tcp_acceleration() : link_accelerations.back();
}

Eigen::MatrixXd CustomRobot::calculate_jacobian() const {
    Eigen::Vector3d const p = tcp_position().translation();
    auto const c = static_cast<Eigen::Index>(child ? child->get_degrees_of_freedom() : 0);
    auto const d = static_cast<Eigen::Index>(degrees_of_freedom);
    Eigen::MatrixXd J = Eigen::MatrixXd::Zero(6, d + c);
    for (Eigen::Index i = 0; i < d; ++i) {
        auto const m = map_dofs_to_joints[static_cast<std::size_t>(i)];
        if (m < 0) continue;
        auto const joint = static_cast<std::size_t>(m);
        Eigen::Vector3d const w = joint_frames[joint].linear() * joint_axes[joint];
        Eigen::Vector3d const o = joint_frames[joint].translation();
        switch (joint_types[joint]) {
            case JointType::Revolute:
            case JointType::Continuous:
                J.col(i).head<3>() = w.cross(p - o);
                J.col(i).tail<3>() = w;
                break;
            case JointType::Prismatic:
                J.col(i).head<3>() = w;
                break;
            case JointType::Fixed:
                break;
        }
    }
    if (child) J.rightCols(c) = child->calculate_jacobian();
    return J;
}

kinematics::IKResult CustomRobot::_inverse_kinematics(Frame const& tcp, std::vector<double> const& reference) {
    return ik_solver->solve(this, tcp, reference, true, get_min_position(), get_max_position());
}

kinematics::IKResult CustomRobot::_inverse_kinematics(Frame const& tcp, std::vector<double> const& reference,
                                                      kinematics::IKFilter filter) {
    return ik_solver->solve(this, tcp, reference, true, get_min_position(), get_max_position(), std::move(filter));
}

}  // namespace velkor::robots
