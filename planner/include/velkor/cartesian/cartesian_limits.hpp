#pragma once

#include <memory>
#include <vector>

#include "velkor/robots/robot_arm.hpp"
#include "velkor/tervak/input_parameter.hpp"

namespace velkor::motion {

// Lowers the six Cartesian velocity, acceleration and jerk limits of `input`
// to what the arm's joint limits allow at configuration q, scaled by `speed`:
// for coordinate i, 0.36 · speed · Σ_j |J_ij| · limit_j. Entries already lower
// stay, so calling it for both ends of a motion keeps the smaller limits.
// The arm's kinematic state is left at q. Throws a VelkorError when the
// input's limits do not hold six values.
void apply_cartesian_limits(std::vector<double> const& q, std::shared_ptr<RobotArm> const& robot,
                            tervak::InputParameter& input, double speed);

}  // namespace velkor::motion
