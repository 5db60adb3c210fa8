#pragma once

#include <Eigen/Core>

#include "velkor/frame.hpp"

namespace velkor::kinematics {

// The error of pose `current` against `target`: the position difference, then
// the rotation vector (angle in [0, π]) of current · targetᵀ in world axes.
Eigen::Matrix<double, 6, 1> pose_residual(Frame const& current, Frame const& target);

}  // namespace velkor::kinematics
