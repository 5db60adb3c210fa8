/*
 * Implements an arm described by tables of link offsets, joint axes and joint types, optionally
 * carrying a child robot on its last link. forward_position walks the chain and stores the joint
 * and link frames; the frame getters and calculate_jacobian read those stored frames, so it has to
 * run first for a new configuration. Configuration vectors hold this arm's entries first and the
 * child's after them, and the getters, setters and Jacobian columns all follow that order.
 */
#include "velkor/custom_robot/custom_robot.hpp"

#include <cmath>

#include "velkor/error.hpp"

namespace velkor::robots {

namespace {

// Takes the first vector by value, so the robot's own limits or positions are copied and never
// extended in place.
std::vector<double> append(std::vector<double> own, std::vector<double> const& more) {
    own.insert(own.end(), more.begin(), more.end());
    return own;
}

// The forward kinematics runs for every configuration a collision check
// tests, so each frame is written in place, without temporaries.

// to = from · offset for rigid frames; an offset without rotation (most
// joint origins) only moves.
void place(Frame const& from, Frame const& offset, Frame& to) {
    // The target must be a different object from both inputs: its columns are written while theirs
    // are still being read.
    auto const& F = from.matrix();
    auto const& O = offset.matrix();
    auto& T = to.matrix();
    for (int r = 0; r < 3; ++r) {
        T(r, 3) = F(r, 0) * O(0, 3) + F(r, 1) * O(1, 3) + F(r, 2) * O(2, 3) + F(r, 3);
    }
    // The comparison is exact, so an offset with even a tiny rotation takes the full product
    // below.
    if (offset.linear() == Eigen::Matrix3d::Identity()) {
        T.topLeftCorner<3, 3>() = F.topLeftCorner<3, 3>();
    } else {
        for (int c = 0; c < 3; ++c) {
            T.col(c).head<3>() =
                F.col(0).head<3>() * O(0, c) + F.col(1).head<3>() * O(1, c) + F.col(2).head<3>() * O(2, c);
        }
    }
    T.row(3) << 0.0, 0.0, 0.0, 1.0;
}

// link = joint · rotation by `angle` about `axis` (used as given, not
// normalised; right-hand rule). About a frame axis only two columns mix.
void turn(Frame const& joint, Eigen::Vector3d const& a, double angle, Frame& link) {
    // link must not be the same object as joint, since the second mixed column still needs the
    // first one's old value.
    double const c = std::cos(angle);
    double const s = std::sin(angle);
    auto const& J = joint.matrix();
    auto& L = link.matrix();
    L.col(3) = J.col(3);
    L.row(3).head<3>().setZero();
    // Picks the first non-zero axis component. The shortcut applies only if that component is
    // exactly 1 or -1 and the squared length is exactly 1; other axes use the general matrix.
    int const kept = a.x() != 0.0 ? 0 : (a.y() != 0.0 ? 1 : 2);
    if (std::abs(a[kept]) == 1.0 && a.squaredNorm() == 1.0) {
        // Columns u and v turn into each other (u, v, kept a right-handed cycle).
        int const u = (kept + 1) % 3;
        int const v = (kept + 2) % 3;
        // The sign of the axis goes into the sine: about +z, u is x and v is y, so at 90 degrees
        // the new x column is the old y and the new y column is minus the old x. About -z both
        // signs flip.
        double const t = a[kept] * s;
        L.col(u).head<3>() = c * J.col(u).head<3>() + t * J.col(v).head<3>();
        L.col(v).head<3>() = c * J.col(v).head<3>() - t * J.col(u).head<3>();
        L.col(kept).head<3>() = J.col(kept).head<3>();
        return;
    }
    // Rodrigues' formula: cross is the matrix form of the cross product with the axis. It gives a
    // pure rotation only for an axis of unit length.
    Eigen::Matrix3d cross;
    cross << 0, -a.z(), a.y(), a.z(), 0, -a.x(), -a.y(), a.x(), 0;
    Eigen::Matrix3d const R = c * Eigen::Matrix3d::Identity() + s * cross + (1.0 - c) * a * a.transpose();
    for (int k = 0; k < 3; ++k) {
        L.col(k).head<3>() = J.col(0).head<3>() * R(0, k) + J.col(1).head<3>() * R(1, k) + J.col(2).head<3>() * R(2, k);
    }
}

}  // namespace

CustomRobot::CustomRobot(std::size_t degrees_of_freedom) : CustomRobot(degrees_of_freedom, degrees_of_freedom) {}

// Fills every table to its full size with defaults: zero limits, identity offsets and revolute
// joints about x. There is one more link offset than there are joints, the last being for the link
// after the final joint.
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
    // Only equal counts allow a default one-to-one mapping. Otherwise both maps stay all zero,
    // which points every joint at entry 0 until they are filled in.
    if (degrees_of_freedom == number_joints) {
        for (std::size_t k = 0; k < number_joints; ++k) {
            map_joints_to_dofs[k] = static_cast<std::int32_t>(k);
            map_dofs_to_joints[k] = static_cast<std::int32_t>(k);
        }
    }
    ik_solver = std::make_shared<kinematics::NumericIK>();
}

// Expands a configuration to one value per chain joint. A joint with a negative entry, or one
// beyond the end of q, gets 0.0, the same rule forward_position uses.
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
    // The split point is clamped to the length of q, so a short vector leaves the child an empty
    // one instead of running past the end. With 6 own entries and 8 values, the child receives the
    // last 2.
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

// Frame layout for n joints: link_frames[0] is the base, link_frames[j + 1] follows joint j, n + 1
// repeats the last link and n + 2 is the tool centre point. The base is read here, not set, so it
// must already be in place.
void CustomRobot::forward_position(std::vector<double> const& q) {
    require_joint_values(q, "Joint position");
    std::size_t const n = number_joints;
    for (std::size_t j = 0; j < n; ++j) {
        auto const entry = map_joints_to_dofs[j];
        double const value =
            entry >= 0 && static_cast<std::size_t>(entry) < q.size() ? q[static_cast<std::size_t>(entry)] : 0.0;
        // joint_frames[j] is the pose before the joint moves; the Jacobian takes its axis and
        // origin from it.
        place(link_frames[j], link_translations[j], joint_frames[j]);
        switch (joint_types[j]) {
            case JointType::Revolute:
            case JointType::Continuous:
                turn(joint_frames[j], joint_axes[j], value, link_frames[j + 1]);
                break;
            case JointType::Prismatic:
                link_frames[j + 1] = joint_frames[j];
                // The axis is given in joint coordinates, so it is rotated into the base's
                // reference frame before sliding. Its length scales the travel.
                link_frames[j + 1].translation() += joint_frames[j].linear() * (value * joint_axes[j]);
                break;
            case JointType::Fixed:
                link_frames[j + 1] = joint_frames[j];
                break;
        }
    }
    link_frames[n + 1] = link_frames[n];
    place(link_frames[n], flange_to_tcp, link_frames[n + 2]);

    if (child) {
        // The child starts at the last link, without flange_to_tcp. Its base must be set before
        // its own forward pass, which builds on it.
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
    // n joints have n + 1 links, hence the inclusive bound.
    for (std::size_t i = 0; i <= n; ++i) fn(this, i, link_obstacles[i], false);
    if (child) {
        child->for_link_obstacle([&](RobotArm const*, std::size_t index, Obstacle const& obstacle, bool is_item) {
            // Child indices are shifted past this arm's links, and this robot is passed on instead
            // of the child, so get_link_frame on it resolves the same index. With 6 joints, child
            // link 0 is reported as 7.
            fn(this, index + n + 1, obstacle, is_item);
        });
        return;
    }
    // Reached only without a child; indices n + 1 and n + 2 match the slots forward_position fills
    // for the flange and tool centre point.
    if (end_effector_obstacle) fn(this, n + 1, *end_effector_obstacle, false);
    if (item_obstacle) fn(this, n + 2, *item_obstacle, true);
}

Frame const& CustomRobot::get_link_frame(std::size_t index) const {
    // Undoes the shift made in for_link_obstacle: with 6 joints, index 7 becomes child index 0.
    if (child && index >= number_joints + 1) return child->get_link_frame(index - number_joints - 1);
    return link_frames[index];
}

Frame CustomRobot::tcp_position() const { return child ? child->tcp_position() : link_frames.back(); }

Twist CustomRobot::tcp_velocity() const { return child ? child->tcp_velocity() : link_velocities.back(); }

Twist CustomRobot::tcp_acceleration() const {
    return child ? child->tcp_acceleration() : link_accelerations.back();
}

// Rows 0 to 2 are linear and rows 3 to 5 angular velocity. The reference point is the tool centre
// point at the very end, the child's if there is one, so this arm's columns include the child's
// reach.
Eigen::MatrixXd CustomRobot::calculate_jacobian() const {
    Eigen::Vector3d const p = tcp_position().translation();
    auto const c = static_cast<Eigen::Index>(child ? child->get_degrees_of_freedom() : 0);
    auto const d = static_cast<Eigen::Index>(degrees_of_freedom);
    Eigen::MatrixXd J = Eigen::MatrixXd::Zero(6, d + c);
    for (Eigen::Index i = 0; i < d; ++i) {
        auto const m = map_dofs_to_joints[static_cast<std::size_t>(i)];
        // An entry that drives no joint keeps its zero column, as does one mapped to a fixed
        // joint.
        if (m < 0) continue;
        auto const joint = static_cast<std::size_t>(m);
        Eigen::Vector3d const w = joint_frames[joint].linear() * joint_axes[joint];
        Eigen::Vector3d const o = joint_frames[joint].translation();
        switch (joint_types[joint]) {
            case JointType::Revolute:
            case JointType::Continuous:
                // Turning about an axis moves the tip at right angles to the lever arm: axis z
                // with the tip 0.5 along x gives a linear part of 0.5 along y.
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

// The limits come from the getters, so they include the child's and match the length of the
// combined configuration.
kinematics::IKResult CustomRobot::_inverse_kinematics(Frame const& tcp, std::vector<double> const& reference) {
    return ik_solver->solve(this, tcp, reference, true, get_min_position(), get_max_position());
}

kinematics::IKResult CustomRobot::_inverse_kinematics(Frame const& tcp, std::vector<double> const& reference,
                                                      kinematics::IKFilter filter) {
    return ik_solver->solve(this, tcp, reference, true, get_min_position(), get_max_position(), std::move(filter));
}

}  // namespace velkor::robots
