#pragma once

#include "velkor/tervak/input_parameter.hpp"
#include "velkor/tervak/trajectory.hpp"

namespace velkor::motion {

// One calculation of the trajectory generator without intermediate
// positions: the target state is checked first, the current state is taken
// as it is. True when the input was accepted and the calculation succeeded.
bool calculate_trajectory(tervak::InputParameter const& input, tervak::Trajectory& trajectory, double delta_time);

}  // namespace velkor::motion
