/*
 * Searches a joint-space path with OMPL, shortens it, and turns its vertices into a sampled
 * trajectory. The search reaches the robot only through a validity callback that asks the
 * environment for collisions. Timing then has two stages: one motion through all the vertices, and
 * stop-and-go along the edges if that gives nothing usable. The result fills up as the stages
 * succeed, so an early return tells the caller how far it got. Seeding is process-wide and has to
 * come before the first search.
 */
#include "mbm_peer.hpp"

#include <ompl/base/spaces/RealVectorStateSpace.h>
#include <ompl/geometric/PathSimplifier.h>
#include <ompl/geometric/SimpleSetup.h>
#include <ompl/geometric/planners/rrt/RRTConnect.h>
#include <ompl/util/Console.h>
#include <ompl/util/RandomNumbers.h>

#include <velkor/sample_trajectory.hpp>
#include <velkor/tervak/calculator.hpp>
#include <velkor/trajectory_collision.hpp>

namespace velkor::bench {

namespace ob = ompl::base;
namespace og = ompl::geometric;

namespace {

// A generator input from rest at `from` to rest at `to` within the robot's
// velocity, acceleration and jerk limits.
tervak::InputParameter rest_to_rest(Robot const& robot, std::vector<double> const& from, std::vector<double> const& to) {
    std::size_t const n = robot.get_degrees_of_freedom();
    tervak::InputParameter input(n);
    input.current_position = from;
    input.current_velocity.assign(n, 0.0);
    input.current_acceleration.assign(n, 0.0);
    input.target_position = to;
    input.target_velocity.assign(n, 0.0);
    input.target_acceleration.assign(n, 0.0);
    input.max_velocity = robot.get_max_velocity();
    input.max_acceleration = robot.get_max_acceleration();
    input.max_jerk = robot.get_max_jerk();
    // Phase synchronization asks for joints that move in proportion, which keeps a rest-to-rest
    // motion on the straight joint-space segment that the search checked.
    input.synchronization = tervak::Synchronization::Phase;
    return input;
}

}  // namespace

void seed_peer(std::uint32_t seed) {
    ompl::msg::setLogLevel(ompl::msg::LOG_NONE);
    // OMPL generators take their seeds from this one when they are constructed, so a later call
    // would not reach those that already exist. Successive searches draw on the same sequence, so
    // a problem's outcome depends on the searches run before it.
    ompl::RNG::setSeed(seed);
}

PeerResult plan_with_peer(std::shared_ptr<Environment> const& environment, std::shared_ptr<Robot> const& robot,
                          std::vector<double> const& start, std::vector<double> const& goal, double delta_time,
                          double time_limit, double resolution) {
    std::size_t const n = robot->get_degrees_of_freedom();
    auto const low = robot->get_min_position();
    auto const high = robot->get_max_position();
    auto space = std::make_shared<ob::RealVectorStateSpace>(static_cast<unsigned>(n));
    ob::RealVectorBounds bounds(static_cast<unsigned>(n));
    for (std::size_t j = 0; j < n; ++j) {
        bounds.setLow(static_cast<unsigned>(j), low[j]);
        bounds.setHigh(static_cast<unsigned>(j), high[j]);
    }
    space->setBounds(bounds);

    og::SimpleSetup setup(space);
    // One buffer serves all validity checks to avoid an allocation per state; this relies on the
    // checks running one at a time.
    std::vector<double> q(n);
    setup.setStateValidityChecker([&](ob::State const* state) {
        auto const* values = state->as<ob::RealVectorStateSpace::StateType>()->values;
        q.assign(values, values + n);
        return !environment->check_collision(robot, q);
    });
    // The value is a fraction of the space's extent, which follows from the bounds set above: with
    // an extent of 10 rad, 0.001 checks an edge about every 0.01 rad.
    setup.getSpaceInformation()->setStateValidityCheckingResolution(resolution);
    setup.setPlanner(std::make_shared<og::RRTConnect>(setup.getSpaceInformation()));

    ob::ScopedState<> from(space), to(space);
    for (std::size_t j = 0; j < n; ++j) {
        from[static_cast<unsigned>(j)] = start[j];
        to[static_cast<unsigned>(j)] = goal[j];
    }
    setup.setStartAndGoalStates(from, to);

    PeerResult result;
    // An approximate solution, which stops short of the goal, counts as no path, just like a
    // timeout. The limit covers this call only, not the shortcutting or timing below.
    if (setup.solve(time_limit) != ob::PlannerStatus::EXACT_SOLUTION) return result;
    result.path_found = true;
    og::PathGeometric& path = setup.getSolutionPath();
    og::PathSimplifier simplifier(setup.getSpaceInformation());
    simplifier.shortcutPath(path);
    result.vertices = path.getStateCount();

    std::vector<std::vector<double>> vertices;
    for (std::size_t k = 0; k < path.getStateCount(); ++k) {
        auto const* values = path.getState(static_cast<unsigned>(k))->as<ob::RealVectorStateSpace::StateType>()->values;
        vertices.emplace_back(values, values + n);
    }
    vertices.front() = start;
    vertices.back() = goal;

    // Through all vertices at once; when that fails or it collides at or
    // between its samples (the planner's own test of its results), the
    // path's straight edges one after another from rest to rest, which its
    // edge checks cover.
    auto sampled_free = [&](tervak::Trajectory const& timed) -> std::optional<Trajectory> {
        auto sampled = sample_trajectory(timed, "peer", robot, std::nullopt, delta_time);
        if (check_samples_collision(*environment->collision, robot, sampled)) return std::nullopt;
        return sampled;
    };
    // Only interior vertices are waypoints: 5 vertices give 3, a direct path of 2 gives 0. The
    // unsigned subtraction needs at least two vertices.
    std::size_t const inner = vertices.size() - 2;
    tervak::InputParameter input = rest_to_rest(*robot, start, goal);
    input.intermediate_positions.assign(vertices.begin() + 1, vertices.end() - 1);
    // A motion that passes through waypoints without stopping can swing beyond them, so it gets
    // position limits; straight edges between vertices within the bounds stay inside anyway.
    input.min_position = low;
    input.max_position = high;
    tervak::Calculator calculator(n, inner);
    tervak::Trajectory timed(n, inner);
    if (calculator.calculate(input, timed, delta_time) >= 0) result.trajectory = sampled_free(timed);
    if (result.trajectory) return result;

    Trajectory joined(n);
    tervak::Calculator single(n);
    for (std::size_t k = 0; k + 1 < vertices.size(); ++k) {
        tervak::Trajectory edge(n);
        // Leaves the trajectory empty with path_found set, which separates a timing failure from a
        // failed search.
        if (single.calculate(rest_to_rest(*robot, vertices[k], vertices[k + 1]), edge, delta_time) < 0) return result;
        auto part = sample_trajectory(edge, "peer", robot, std::nullopt, delta_time);
        double const offset = joined.times.empty() ? 0.0 : joined.times.back();
        std::size_t const first = joined.times.empty() ? 0 : 1;  // the joint sample appears once
        for (std::size_t i = first; i < part.times.size(); ++i) {
            joined.times.push_back(offset + part.times[i]);
            joined.positions.push_back(part.positions[i]);
            joined.velocities.push_back(part.velocities[i]);
            joined.accelerations.push_back(part.accelerations[i]);
        }
        // An edge ends at rest within its last control period; it stays there
        // until the period is over, so that the next edge's samples fall one
        // period apart as a controller streams them.
        bool const another_follows = k + 2 < vertices.size();
        std::size_t const count = joined.times.size();
        // With a period of 0.01 s, an edge sampled at 0, 0.01, 0.02 and 0.024 has its end moved to
        // 0.03, and the next edge's second sample lands at 0.04. The last edge keeps its true end,
        // which becomes the duration.
        if (another_follows && count >= 2) joined.times.back() = joined.times[count - 2] + delta_time;
    }
    joined.duration = joined.times.back();
    result.trajectory = std::move(joined);
    return result;
}

}  // namespace velkor::bench
