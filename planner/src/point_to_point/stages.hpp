#pragma once

// The stages of the point-to-point pipeline, in their order. Each works on
// the request's search state; the pipeline runs them and completes the
// request with what they found.

#include <optional>
#include <string>

#include "search.hpp"
#include "velkor/trajectories/trajectory.hpp"

namespace velkor {

class Planner;

namespace point_to_point {

// A trajectory a stage found, and how completion reports it.
struct Solution {
    Trajectory sampled;   // at the control period: what the robot will be sent
    double duration;      // of the generator's trajectory [s]
    char const* message;  // the stage's word in the telemetry record
    // The stage's log line: its level and the text before the calculation time.
    void (*log_line)(std::string const& module, std::string const& message);
    char const* log_head;
};

// Checks the request and writes the generator input from it: the start and
// goal states, the limits (the velocity limits scaled by `velocity_scale`
// below 1, each no lower than the goal state needs), and the motion's
// waypoints as intermediate positions. Throws a VelkorError ("planner") for a
// vector of another size than the robot's, a rate or start that is no
// number, a goal beyond the limits, a start, goal or waypoint in collision,
// too many waypoints or one without inverse kinematics, and for a request no
// trajectory of which could ever be sampled.
void check_request(Planner const& planner, Search& search, double velocity_scale);

// The time-optimal trajectory straight from start to goal, when the motion
// weights no tool orientation and it is free (or collisions are ignored).
std::optional<Solution> direct_solution(Planner const& planner, Search& search);

// The stored policies whose motions cover this start and goal propose
// intermediate positions, in name order; a free result of one is returned at
// once unless the caller asks for a longer calculation. Otherwise the last
// proposal stays in the input, to seed the search.
std::optional<Solution> policy_proposals(Planner const& planner, Search& search);

// The initial path into the input's intermediate positions, with its fixed
// flags and optimisation budget: a policy's proposal as it is, the caller's
// initial waypoints, a coarse tree's path, or the motion's waypoints with
// midpoints between them.
void initial_path(Planner& planner, Search& search);

// The path of a tree that tests its segments finely, pinned where the
// trajectory through it strays into an obstacle: a new start when the
// search from a coarse tree's path found nothing.
void fine_tree_path(Planner& planner, Search& search);

// The main generator for the initial path, the best trajectory through it,
// its loss and its collision state. False when the generator finds none.
bool first_trajectory(Planner const& planner, Search& search);

// Improves the intermediate positions by random perturbation until the
// trajectory is free and no longer improves, then polishes a free result by a
// Nelder-Mead search unless some positions are fixed. True when the best
// trajectory is collision-free.
bool optimize(Planner& planner, Search& search);

// The free best trajectory the search found, sampled at the control period.
// A sample that collides after all searches on with sweeps at the control
// period, then at half of it; nothing when those searches find no free result.
std::optional<Solution> searched_solution(Planner& planner, Search& search);

}  // namespace point_to_point
}  // namespace velkor
