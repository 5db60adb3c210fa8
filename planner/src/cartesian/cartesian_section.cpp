// The Cartesian form of a linear section: the exact straight line of the tool.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "section_messages.hpp"
#include "velkor/cartesian/braking_check.hpp"
#include "velkor/cartesian/cartesian_to_joint.hpp"
#include "velkor/cartesian/joint_speed_limit.hpp"
#include "velkor/cartesian/linear_section.hpp"
#include "velkor/cartesian/tool_line.hpp"
#include "velkor/error.hpp"
#include "velkor/generator_call.hpp"
#include "velkor/tervak/input_parameter.hpp"
#include "velkor/tervak/trajectory.hpp"
#include "velkor/whole_periods.hpp"

namespace velkor::motion {

namespace {

constexpr double transition_step = 0.05;
constexpr int transition_steps = 19;

// A candidate's mapping that finds no inverse kinematics is no candidate.
std::optional<Trajectory> try_to_map(CartesianPlan const& plan, tervak::Trajectory const& cartesian) {
    try {
        return cartesian_to_joint_trajectory(plan.robot, cartesian, plan.q_reference, plan.base, plan.delta_time);
    } catch (VelkorError const&) {
        return std::nullopt;
    }
}

}  // namespace

// The section is always planned outwards, from q_main at T to F, with the
// joint mapping seeded at q_main; the approach is that trajectory run
// backwards. So both kinds begin or end exactly on q_main's solution branch
// (also on arms with redundant joints, whose solutions drift along the
// path), and the transition state is the outward trajectory's end state.
template <bool retraction>
Trajectory plan_cartesian_section(std::shared_ptr<RobotArm> const& robot,
                                  std::shared_ptr<Environment> const& environment, LinearSection const& section,
                                  std::vector<double> const& q_main, Frame const& T, double delta_time,
                                  std::vector<double> const& q_far, Frame const& F) {
    // Coordinates in a frame fixed to T (in world coordinates a tool pointing
    // down sits right on the Euler angles' wrap, and a small turn could
    // become a sweep of almost a full turn).
    ToolLine line = tool_line(T, F);
    tervak::InputParameter& input = line.input;
    CartesianPlan plan;
    plan.robot = robot;
    plan.first_end = q_main;
    plan.second_end = q_far;
    plan.q_reference = q_main;
    plan.base = line.base;
    plan.speed = std::min(section.speed, 1.0);  // never beyond the robot's own limits
    plan.delta_time = delta_time;
    plan.calculation_failure = section_messages::no_trajectory;
    plan.slowdown_failure = section_messages::no_slower_trajectory;
    // A section to rest is judged as it is sent; a smooth one's line to rest
    // is the reference of its faster candidates, which are judged stretched.
    plan.whole_periods = !section.smooth_transition;

    tervak::Trajectory cartesian(6);
    Trajectory joints = plan_within_joint_speed_limits(plan, input, cartesian);
    std::vector<double> accepted_velocity = input.target_velocity;

    if (section.smooth_transition) {
        // The top speed along the section within the Cartesian limits.
        double top = std::numeric_limits<double>::max();
        bool moves = false;
        for (std::size_t i = 0; i < 6; ++i) {
            double const length = std::abs(input.target_position[i] - input.current_position[i]);
            if (length > 0.0) {
                top = std::min(top, input.max_velocity[i] / length);
                moves = true;
            }
        }
        std::vector<double> const max_velocity = robot->get_max_velocity();
        std::vector<double> const max_acceleration = robot->get_max_acceleration();
        std::vector<double> const max_jerk = robot->get_max_jerk();
        tervak::Trajectory candidate(6);
        double accepted_duration = cartesian.duration;
        for (int l = 1; moves && l <= transition_steps; ++l) {
            double const k = l * transition_step * top;
            for (std::size_t i = 0; i < 6; ++i) {
                input.target_velocity[i] = (input.target_position[i] - input.current_position[i]) * k;
            }
            if (!calculate_trajectory(input, candidate, delta_time)) continue;
            double const duration = candidate.duration;
            if (!(duration <= accepted_duration)) break;
            // Judged as it is sent: the same line a little slower, so that
            // it lasts whole control periods. The slower line can take
            // another profile towards its moving end, whose joints break a
            // limit that the faster one kept.
            tervak::InputParameter whole = input;
            if (stretch_to_whole_periods(whole, duration, delta_time) &&
                !calculate_trajectory(whole, candidate, delta_time)) {
                break;
            }
            // The faster candidate must still keep every joint within its
            // velocity, acceleration and jerk limits, also in the state in
            // which it hands over to the middle part, and a stop from there
            // must be free of collisions.
            std::optional<Trajectory> mapped = try_to_map(plan, candidate);
            if (!mapped) break;
            if (joint_limit_stretch(*mapped, max_velocity, max_acceleration, max_jerk, delta_time) > 1.0) break;
            State const end = mapped->back();
            Waypoint transition(end.position, end.velocity);
            transition.acceleration = end.acceleration;
            if (!is_braking_collision_free(robot, environment, transition, delta_time)) break;
            cartesian = candidate;
            accepted_duration = duration;
            joints = std::move(*mapped);
            accepted_velocity = input.target_velocity;
        }
    }
    // The section lasts whole control periods: a smooth candidate taken above
    // does, and a section to rest was judged so. A smooth section that kept
    // its line to rest stretches it, and where that breaks a limit, judges
    // it again as it is sent.
    input.target_velocity = accepted_velocity;
    if (stretch_to_whole_periods(input, cartesian.duration, delta_time)) {
        if (!calculate_trajectory(input, cartesian, delta_time)) throw VelkorError("planner", plan.slowdown_failure);
        joints = cartesian_to_joint_trajectory(plan.robot, cartesian, plan.q_reference, plan.base, plan.delta_time);
        if (joint_limit_stretch(joints, robot->get_max_velocity(), robot->get_max_acceleration(), robot->get_max_jerk(),
                                delta_time) > 1.0) {
            plan.whole_periods = true;
            joints = plan_within_joint_speed_limits(plan, input, cartesian);
        }
    }
    if constexpr (retraction) {
        return joints;
    } else {
        // Mirrored at its last sample, so that the approach starts at time 0 exactly.
        joints.duration = joints.times.back();
        return joints.reverse();
    }
}

template Trajectory plan_cartesian_section<true>(std::shared_ptr<RobotArm> const&, std::shared_ptr<Environment> const&,
                                                 LinearSection const&, std::vector<double> const&, Frame const&,
                                                 double, std::vector<double> const&, Frame const&);
template Trajectory plan_cartesian_section<false>(std::shared_ptr<RobotArm> const&, std::shared_ptr<Environment> const&,
                                                  LinearSection const&, std::vector<double> const&, Frame const&,
                                                  double, std::vector<double> const&, Frame const&);

}  // namespace velkor::motion
