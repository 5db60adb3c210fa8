// The linear section driver (ends of the section, choice of form) and the
// joint-space form.
#include "velkor/cartesian/linear_section.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "section_messages.hpp"
#include "velkor/cartesian/braking_check.hpp"
#include "velkor/error.hpp"
#include "velkor/generator_call.hpp"
#include "velkor/sample_trajectory.hpp"
#include "velkor/tervak/input_parameter.hpp"
#include "velkor/tervak/trajectory.hpp"
#include "velkor/whole_periods.hpp"

namespace velkor::motion {

namespace {

// Trial speeds at the transition: steps of this share of the top speed along
// the section, from one step up to `transition_steps` of them.
constexpr double transition_step = 0.05;
constexpr int transition_steps = 19;
// The end direction of the joint-space form comes from the pose this far
// from the near end to the far end.
constexpr double end_tangent_share = 0.99;
// Poses closer than this (in metres and radians) are the same.
constexpr double zero_length = 1e-12;

// How far the tool of the joint-space form may stray from its line beyond
// the line's own length [m]: the joint-space line bends the tool's path a
// little (more with a smooth transition), but not onto another branch of
// the arm, which would swing it across the cell untested for collisions.
constexpr double stray_allowance = 0.05;

// Throws when a sample of the section puts the tool farther from the line
// from `a` to `b` than its length and the allowance.
void require_near_line(RobotArm& robot, Trajectory const& section, Frame const& a, Frame const& b) {
    Eigen::Vector3d const from = a.translation();
    Eigen::Vector3d const along = b.translation() - from;
    double const length = along.norm();
    double farthest = 0.0;
    for (auto const& q : section.positions) {
        Eigen::Vector3d const tool = robot.calculate_tcp(q).translation() - from;
        double const share = length > 0.0 ? std::clamp(tool.dot(along) / (length * length), 0.0, 1.0) : 0.0;
        farthest = std::max(farthest, (tool - share * along).norm());
    }
    if (farthest > length + stray_allowance) {
        throw VelkorError("planner", "The joint-space form of the linear section takes the tool " +
                                         std::to_string(farthest) +
                                         " m away from its line: its far end lies on another branch of the "
                                         "inverse kinematics.");
    }
}

// The joint position of a pose on the section, near `reference`. The pose is
// the arm's own TCP moved along a checked offset: it is as rigid as the arm's
// base and tool, which each may deviate by the library's tolerance, so it is
// handed to the solver without the front-end's check of a user's pose.
std::optional<std::vector<double>> solve_pose(RobotArm& robot, Frame const& pose, std::vector<double> const& reference) {
    auto const result = robot._inverse_kinematics(pose, reference);
    if (!result.solution) return std::nullopt;
    return result.solution->joint_position;
}

std::string ik_failure(bool retraction) {
    return retraction ? "Could not find an inverse kinematics for the linear retraction from the start point."
                      : "Could not find an inverse kinematics for the linear approach to the goal point.";
}

}  // namespace

template <bool retraction>
Trajectory plan_linear_section(std::shared_ptr<RobotArm> const& robot, std::shared_ptr<Environment> const& environment,
                               LinearSection const& section, std::vector<double> const& q, double delta_time) {
    if (!robot) {
        throw VelkorError("planner", "Cartesian approach or retraction is currently only supported for single arm robots.");
    }
    if (!environment) throw VelkorError("planner", "Please pass a valid environment for the linear section.");
    if (q.size() != robot->get_degrees_of_freedom()) {
        throw VelkorError("planner", "The configuration of a linear section needs one position per joint of the robot.");
    }
    if (!(delta_time > 0.0) || !std::isfinite(delta_time)) {
        throw VelkorError("planner", "Please specify a valid 'delta_time' parameter for the control rate.");
    }
    if (!(section.speed > 0.0) || !std::isfinite(section.speed)) {
        throw VelkorError("planner", "Please specify a positive 'speed' for the linear section.");
    }
    // The far pose T * offset of an offset whose rotation is no rotation (a
    // mirrored or scaled one) is no pose: an arm would reach it in position only.
    require_rigid(section.offset, "planner", "offset of a linear section");

    Frame const T = robot->calculate_tcp(q);
    Frame const F(T * section.offset);

    // The far configuration: collision-free when possible; a far pose whose
    // solutions all collide is still used (the section is not tested).
    auto const free = [&](std::vector<double> const& candidate, CollisionDetail& detail) {
        return !environment->check_collision(robot, candidate, detail);
    };
    std::optional<std::vector<double>> q_far;
    if (T.translational_distance(F) <= zero_length && T.angular_distance(F) <= zero_length) {
        q_far = q;  // a section of zero length: no solution's rounding may make it a tiny motion
    } else {
        kinematics::IKResult const filtered = robot->_inverse_kinematics(F, q, free);
        if (filtered.solution && filtered.solution->is_valid) {
            q_far = filtered.solution->joint_position;
        } else {
            q_far = solve_pose(*robot, F, q);
        }
    }
    if (!q_far) throw VelkorError("planner", ik_failure(retraction));

    // The section begins (retraction) or ends (approach) at q itself: another
    // solution for T would make the robot jump there.
    if (section.approximation == LinearSection::Always) {
        Trajectory joint_section =
            plan_joint_section<retraction>(robot, environment, section, q, T, delta_time, *q_far, F);
        require_near_line(*robot, joint_section, T, F);
        return joint_section;
    }
    return plan_cartesian_section<retraction>(robot, environment, section, q, T, delta_time, *q_far, F);
}

template <bool retraction>
Trajectory plan_joint_section(std::shared_ptr<RobotArm> const& robot, std::shared_ptr<Environment> const& environment,
                              LinearSection const& section, std::vector<double> const& q_main, Frame const& T,
                              double delta_time, std::vector<double> const& q_far, Frame const& F) {
    std::size_t const n = robot->get_degrees_of_freedom();
    // A section never moves faster than the robot's own limits.
    double const speed = std::min(section.speed, 1.0);

    tervak::InputParameter input(n);
    input.control_interface = tervak::ControlInterface::Position;
    input.synchronization = tervak::Synchronization::Phase;
    // A continuous duration keeps the joints in phase: a straight line in
    // joint space. (A duration rounded to whole periods would not.)
    input.duration_discretization = tervak::DurationDiscretization::Continuous;
    input.current_position = retraction ? q_main : q_far;
    input.target_position = retraction ? q_far : q_main;
    input.max_velocity = robot->get_max_velocity();
    input.max_acceleration = robot->get_max_acceleration();
    input.max_jerk = robot->get_max_jerk();
    for (std::size_t j = 0; j < n; ++j) {
        input.max_velocity[j] *= speed;
        input.max_acceleration[j] *= speed;
        input.max_jerk[j] *= speed;
    }

    tervak::Trajectory accepted(n);
    if (!calculate_trajectory(input, accepted, delta_time)) throw VelkorError("planner", section_messages::no_trajectory);
    auto& transition_velocity = retraction ? input.target_velocity : input.current_velocity;
    std::vector<double> accepted_velocity = transition_velocity;

    if (section.smooth_transition) {
        Frame const near_far_end = T.interpolate(end_tangent_share, F);
        auto const q_near_far_end = solve_pose(*robot, near_far_end, q_far);
        if (!q_near_far_end) throw VelkorError("planner", section_messages::no_end_direction);

        // Direction of motion at the far end, pointing away from the near end.
        std::vector<double> direction(n);
        double top = std::numeric_limits<double>::max();
        for (std::size_t j = 0; j < n; ++j) {
            direction[j] = q_far[j] - (*q_near_far_end)[j];
            if (direction[j] != 0.0) top = std::min(top, input.max_velocity[j] / std::abs(direction[j]));
        }
        bool const moves = std::any_of(direction.begin(), direction.end(), [](double d) { return d != 0.0; });

        tervak::Trajectory candidate(n);
        for (int l = 1; moves && l <= transition_steps; ++l) {
            double const k = l * transition_step * top;
            for (std::size_t j = 0; j < n; ++j) {
                transition_velocity[j] = retraction ? k * direction[j] : -k * direction[j];
            }
            if (!calculate_trajectory(input, candidate, delta_time)) continue;

            // The state in which the section meets the middle part; for the
            // approach, run backwards (the motion arriving there).
            Waypoint transition(n);
            candidate.at_time(retraction ? candidate.duration : 0.0, transition.position, transition.velocity,
                              transition.acceleration);
            if (!retraction) {
                for (std::size_t j = 0; j < n; ++j) {
                    transition.velocity[j] = -transition.velocity[j];
                    transition.acceleration[j] = -transition.acceleration[j];
                }
            }
            if (!(candidate.duration <= accepted.duration) ||
                !is_braking_collision_free(robot, environment, transition, delta_time)) {
                break;
            }
            accepted = candidate;
            accepted_velocity = transition_velocity;
        }
    }
    // The same line, a little slower, so that the section lasts whole control periods.
    transition_velocity = accepted_velocity;
    if (stretch_to_whole_periods(input, accepted.duration, delta_time) &&
        !calculate_trajectory(input, accepted, delta_time)) {
        throw VelkorError("planner", section_messages::no_trajectory);
    }
    return sample_trajectory(accepted, "", robot, std::nullopt, delta_time);
}

template Trajectory plan_linear_section<true>(std::shared_ptr<RobotArm> const&, std::shared_ptr<Environment> const&,
                                              LinearSection const&, std::vector<double> const&, double);
template Trajectory plan_linear_section<false>(std::shared_ptr<RobotArm> const&, std::shared_ptr<Environment> const&,
                                               LinearSection const&, std::vector<double> const&, double);
template Trajectory plan_joint_section<true>(std::shared_ptr<RobotArm> const&, std::shared_ptr<Environment> const&,
                                             LinearSection const&, std::vector<double> const&, Frame const&, double,
                                             std::vector<double> const&, Frame const&);
template Trajectory plan_joint_section<false>(std::shared_ptr<RobotArm> const&, std::shared_ptr<Environment> const&,
                                              LinearSection const&, std::vector<double> const&, Frame const&, double,
                                              std::vector<double> const&, Frame const&);

}  // namespace velkor::motion
