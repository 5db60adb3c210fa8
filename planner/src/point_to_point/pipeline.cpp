// The point-to-point pipeline: the order of its stages, and the completion
// of a request with the trajectory one of them found or with none.
#include <memory>
#include <optional>

#include "search.hpp"
#include "stages.hpp"
#include "velkor/error.hpp"
#include "velkor/log.hpp"
#include "velkor/planner.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor {

namespace {

using point_to_point::elapsed_milliseconds;
using point_to_point::module;
using point_to_point::number;
using point_to_point::Search;
using point_to_point::Solution;

// The robot the caller passed to the motion is left at the goal, not the
// motion's own copy of it; then the result fields, the stage's log line and
// its telemetry record.
std::optional<Trajectory> succeed(Planner& planner, Search const& search, Solution&& solution) {
    std::vector<double> const& goal = search.goal->position;
    std::shared_ptr<Robot> const plan_robot = search.motion->shared_robot ? search.motion->shared_robot : search.robot;
    if (auto const arm = std::dynamic_pointer_cast<RobotArm>(plan_robot)) arm->set_position(goal);
    planner.environment->collision->update_joint_position(plan_robot, goal);
    planner.last_calculation_result = Result::Working;
    planner.last_calculation_duration = elapsed_milliseconds(search.started);
    planner.last_intermediate_positions = search.input.intermediate_positions;
    solution.log_line(module, solution.log_head + number(planner.last_calculation_duration) + " [ms]");
    planner.get_logger()->log(telemetry::Log{planner.last_calculation_result, solution.message, search.robot,
                                             search.start->position, goal, solution.duration,
                                             planner.last_calculation_duration});
    return std::move(solution.sampled);
}

// A first trajectory the generator cannot make ends the request before any
// other result field is written.
std::optional<Trajectory> unstarted(Planner& planner) {
    planner.last_calculation_result = Result::UnknownError;
    return std::nullopt;
}

// A search that found no free trajectory: the result fields with the
// intermediate positions it ended with, and a telemetry record of the failure.
std::optional<Trajectory> fail(Planner& planner, Search const& search) {
    planner.last_calculation_result = Result::UnknownError;
    planner.last_calculation_duration = elapsed_milliseconds(search.started);
    planner.last_intermediate_positions = search.input.intermediate_positions;
    log::debug(module, "Solution in " + number(planner.last_calculation_duration) + " [ms]");
    planner.get_logger()->log(telemetry::Log{Result::UnknownError, "trajectory not found, planner", search.robot,
                                             search.start->position, search.goal->position, -1.0,
                                             planner.last_calculation_duration});
    return std::nullopt;
}

}  // namespace

std::optional<Trajectory> Planner::__plan(Waypoint const& start, Waypoint const& goal, std::shared_ptr<Robot> robot,
                                          Motion const& motion, double velocity_scale) {
    auto const started = std::chrono::steady_clock::now();
    if (!robot) throw VelkorError(module, "Please pass a valid 'robot' to the planner.");
    Search search(robot->get_degrees_of_freedom());
    search.started = started;
    search.robot = robot;
    search.motion = &motion;
    search.start = &start;
    search.goal = &goal;
    search.idle = point_to_point::idle_entries(*robot);

    // Each request starts from the fine spacing without distances, whatever
    // an earlier request left behind.
    Collision& collision = *environment->collision;
    collision.sweep_time_step = 0.01;
    collision.enable_distance(false);

    point_to_point::check_request(*this, search, velocity_scale);
    if (auto solution = point_to_point::direct_solution(*this, search)) {
        return succeed(*this, search, std::move(*solution));
    }
    if (auto solution = point_to_point::policy_proposals(*this, search)) {
        return succeed(*this, search, std::move(*solution));
    }
    point_to_point::initial_path(*this, search);
    if (!point_to_point::first_trajectory(*this, search)) return unstarted(*this);
    bool found = point_to_point::optimize(*this, search);
    // The first tree tests little more than the ends of its segments, so that
    // its path may cut through obstacles, and from deep inside one the
    // perturbation may never get out: then it starts again from the path of
    // a tree that tests its segments finely.
    if (!found && search.from_tree) {
        point_to_point::fine_tree_path(*this, search);
        if (!point_to_point::first_trajectory(*this, search)) return unstarted(*this);
        found = point_to_point::optimize(*this, search);
    }
    std::optional<Solution> solution;
    if (found) solution = point_to_point::searched_solution(*this, search);
    // Whatever spacing the search ended at, the world is left at the fine one.
    collision.sweep_time_step = 0.01;
    if (!solution) return fail(*this, search);
    return succeed(*this, search, std::move(*solution));
}

}  // namespace velkor
