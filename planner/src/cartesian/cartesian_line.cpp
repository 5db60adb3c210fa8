/*
 * Plans a motion that moves the tool along a straight line between two joint configurations. Both
 * are checked first, then turned into tool poses by forward kinematics, and `tool_line` makes the
 * generator's input from the two poses. That input and a filled-in `CartesianPlan` go to
 * `plan_within_joint_speed_limits`, whose joint trajectory is returned.
 */
#include "velkor/cartesian/cartesian_line.hpp"

#include <cmath>

#include "velkor/cartesian/joint_speed_limit.hpp"
#include "velkor/cartesian/tool_line.hpp"
#include "velkor/error.hpp"
#include "velkor/tervak/input_parameter.hpp"

namespace velkor::motion {

namespace {

std::string const no_trajectory = "Could not find a Cartesian trajectory.";

// Rejects a configuration with a joint outside its limits (or not a number).
void check_within_limits(std::string const& which, std::vector<double> const& q, std::vector<double> const& minimum,
                         std::vector<double> const& maximum) {
    // An empty position passes here, having no joint to compare; the size check in
    // `plan_cartesian_line` rejects it before any kinematics runs.
    bool inside = q.size() == minimum.size() || q.empty();
    for (std::size_t j = 0; inside && j < q.size(); ++j) {
        // A joint exactly on a limit is accepted. NaN needs its own test, because both comparisons
        // are false for it and their negations would let it through.
        inside = !(q[j] < minimum[j]) && !(q[j] > maximum[j]) && !std::isnan(q[j]);
    }
    if (!inside) {
        throw VelkorError("planner", which + " position [" + format_vector(q, 4) + "] is outside of the robot's limits of [" +
                                         format_vector(minimum, 4) + "] and [" + format_vector(maximum, 4) + "].");
    }
}

}  // namespace

Trajectory plan_cartesian_line(std::shared_ptr<RobotArm> const& robot, Waypoint const& start, Waypoint const& goal,
                               double delta_time, LineEnd end) {
    std::vector<double> const minimum = robot->get_min_position();
    std::vector<double> const maximum = robot->get_max_position();
    check_within_limits("Start", start.position, minimum, maximum);
    check_within_limits("Goal", goal.position, minimum, maximum);
    if (start.position.size() != robot->get_degrees_of_freedom() ||
        goal.position.size() != robot->get_degrees_of_freedom()) {
        throw VelkorError("planner", "Start and goal of a linear motion need one position per joint of the robot.");
    }

    Frame const start_tcp = robot->calculate_tcp(start.position);
    Frame const goal_tcp = robot->calculate_tcp(goal.position);
    ToolLine line = tool_line(start_tcp, goal_tcp);

    CartesianPlan plan;
    plan.robot = robot;
    plan.first_end = start.position;
    plan.second_end = goal.position;
    // Inverse kinematics is seeded at the start, so the motion begins on the solution branch the
    // robot stands in.
    plan.q_reference = start.position;
    // A joint goal is a configuration, not only a tool pose: an arm with
    // redundant joints could reach the pose in others.
    if (end == LineEnd::configuration) plan.q_goal = goal.position;
    // The line's coordinates are relative to this frame, so the joint mapping must apply the same
    // one.
    plan.base = line.base;
    plan.speed = 1.0;
    plan.delta_time = delta_time;
    plan.calculation_failure = no_trajectory;
    plan.slowdown_failure = no_trajectory;
    // Six coordinates, three of position and three Euler angles; `cartesian_to_joint_trajectory`
    // throws for any other number.
    tervak::Trajectory cartesian(6);
    return plan_within_joint_speed_limits(plan, line.input, cartesian);
}

}  // namespace velkor::motion
