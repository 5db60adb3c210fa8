// The first stage of the point-to-point pipeline: the request's checks, and
// the generator input built from it.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "search.hpp"
#include "stages.hpp"
#include "velkor/duration_bound.hpp"
#include "velkor/error.hpp"
#include "velkor/limit_ratios.hpp"
#include "velkor/planner.hpp"
#include "velkor/sample_trajectory.hpp"
#include "velkor/targets/point_impl.hpp"

namespace velkor::point_to_point {

namespace {

constexpr std::size_t max_motion_waypoints = 3;

std::string collision_parties(Collision const& collision) {
    auto name = [](Obstacle const* obstacle) { return obstacle ? obstacle->name : std::string(); };
    return "'" + name(collision.last_collision.robot_obstacle) + "' and '" + name(collision.last_collision.other_obstacle) +
           "'. ";
}

}  // namespace

void check_request(Planner const& planner, Search& search, double velocity_scale) {
    std::shared_ptr<Robot> const& robot = search.robot;
    Waypoint const& start = *search.start;
    Waypoint const& goal = *search.goal;
    Motion const& motion = *search.motion;
    std::size_t const dof = search.degrees_of_freedom;
    Collision& collision = *planner.environment->collision;

    // The rates go to the generator, which would only fail on them without
    // saying why.
    for (auto const& [what, values] : {std::pair{"Start waypoint", &start.position}, {"Goal waypoint", &goal.position},
                                       {"Start velocity", &start.velocity}, {"Goal velocity", &goal.velocity},
                                       {"Start acceleration", &start.acceleration},
                                       {"Goal acceleration", &goal.acceleration}}) {
        robot->require_joint_values(*values, what, module.c_str());
    }
    for (auto const& [what, values] : {std::pair{"Start velocity", &start.velocity}, {"Goal velocity", &goal.velocity},
                                       {"Start acceleration", &start.acceleration},
                                       {"Goal acceleration", &goal.acceleration}}) {
        robot->require_finite_joint_values(*values, what, module.c_str());
    }
    // A rate limit that is no positive number leaves nothing to plan: the
    // generator would only fail on it, an empty plan without a word.
    for (auto const& [what, values] : {std::pair{"Maximum velocity", robot->get_max_velocity()},
                                       {"Maximum acceleration", robot->get_max_acceleration()},
                                       {"Maximum jerk", robot->get_max_jerk()}}) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!(values[i] > 0.0)) {
                throw VelkorError(module, std::string(what) + " [" + format_vector(values, 4) +
                                              "] of the robot must be positive at every joint (joint " +
                                              std::to_string(i + 1) + " is not).");
            }
        }
    }
    auto const min_position = robot->get_min_position();
    auto const max_position = robot->get_max_position();
    motion::require_within_limits(goal.position, min_position, max_position, "Goal position");
    robot->require_finite_joint_values(start.position, "Start position", module.c_str());
    if (collides(collision, robot, start.position, collision.soft_collision_start)) {
        throw VelkorError(module, "Start state at joint position [" + format_vector(start.position, 4) +
                                      "] is in collision due to obstacles " + collision_parties(collision));
    }
    if (collides(collision, robot, goal.position, collision.soft_collision_goal)) {
        throw VelkorError(module, "Goal state at joint position [" + format_vector(goal.position, 4) +
                                      "] is in collision due to obstacles " + collision_parties(collision));
    }

    tervak::InputParameter& input = search.input;
    input.current_position = start.position;
    input.current_velocity = start.velocity;
    input.current_acceleration = start.acceleration;
    input.target_position = goal.position;
    input.target_velocity = goal.velocity;
    input.target_acceleration = goal.acceleration;
    input.max_velocity = robot->get_max_velocity();
    input.max_acceleration = robot->get_max_acceleration();
    input.max_jerk = robot->get_max_jerk();
    if (velocity_scale < 1.0) {
        for (std::size_t i = 0; i < dof; ++i) {
            // What the goal's velocity and acceleration need of the limit.
            double const needed = std::abs(goal.velocity[i]) +
                                  goal.acceleration[i] * goal.acceleration[i] / (2.0 * input.max_jerk[i]);
            input.max_velocity[i] = std::min(input.max_velocity[i],
                                             std::max(velocity_scale * input.max_velocity[i], needed));
        }
    }
    input.synchronization = tervak::Synchronization::Phase;
    // No candidate may leave the joint limits between its positions; a start
    // beyond a limit widens it just enough to leave from there.
    input.min_position = min_position;
    input.max_position = max_position;
    for (std::size_t i = 0; i < dof; ++i) {
        (*input.min_position)[i] = std::min(min_position[i], start.position[i]);
        (*input.max_position)[i] = std::max(max_position[i], start.position[i]);
    }

    if (motion.waypoints.size() > max_motion_waypoints) {
        throw VelkorError(module, "Currently, only up to 3 intermediate waypoints are supported.");
    }
    for (auto const& point : motion.waypoints) {
        Waypoint w(0);
        if (!PointImpl::get_waypoint_in_joint_space(point, robot, start.position, w)) {
            throw VelkorError(module, "Could not find an inverse kinematics for an intermediate waypoint.");
        }
        robot->require_joint_values(w.position, "Intermediate waypoint", module.c_str());
        motion::require_within_limits(w.position, min_position, max_position, "Intermediate waypoint");
        if (collides(collision, robot, w.position, false)) {
            throw VelkorError(module, "Intermediate waypoint is in collision.");
        }
        input.intermediate_positions.push_back(w.position);
    }

    // No trajectory can be shorter than these bounds: one that could never be
    // sampled is refused before the search (whose collision tests of ever
    // longer trajectories would run for ages, or run out of memory). The
    // second holds where an end moves, as after a TCP speed cut-off has
    // scaled the velocity limits down.
    require_samplable(std::max(duration_lower_bound(input), travel_lower_bound(input)), planner.delta_time);
}

}  // namespace velkor::point_to_point
