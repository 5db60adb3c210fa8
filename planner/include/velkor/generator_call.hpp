#pragma once

#include <cstddef>
#include <vector>

#include "velkor/tervak/input_parameter.hpp"
#include "velkor/tervak/tervak.hpp"
#include "velkor/tervak/trajectory.hpp"

namespace velkor::motion {

// A generator for `dof` joints and at most `waypoints` intermediate
// positions at the control period `delta_time`.
tervak::Tervak make_generator(std::size_t dof, std::size_t waypoints, double delta_time);

// Writes `rounds` into both optimisation budgets (global and local) of the
// generator's waypoints calculator; 0 switches its optimisation off.
void set_waypoint_budget(tervak::Tervak& generator, std::size_t rounds);

// One calculation of `generator`: tervak::InvalidInput when it refuses the
// input, else the calculator's status (negative on failure). The target
// state is checked, the current state taken as it is, so that a start beyond
// a limit may leave it; the position limits are part of the input, so a
// trajectory leaving them fails.
int generate(tervak::Tervak& generator, tervak::InputParameter const& input, tervak::Trajectory& trajectory,
             double delta_time);

// One calculation through the input's intermediate positions with the
// velocities and accelerations there given (entry k, joint j) instead of
// optimised, and no brake in front: status as `generate`, the position
// limits checked likewise.
int generate_through_states(tervak::Tervak& generator, tervak::InputParameter const& input,
                            std::vector<std::vector<double>> const& velocities,
                            std::vector<std::vector<double>> const& accelerations, tervak::Trajectory& trajectory);

// One calculation of the trajectory generator without intermediate
// positions: the target state is checked first, the current state is taken
// as it is. True when the input was accepted and the calculation succeeded.
bool calculate_trajectory(tervak::InputParameter const& input, tervak::Trajectory& trajectory, double delta_time);

}  // namespace velkor::motion
