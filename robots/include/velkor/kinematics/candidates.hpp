#pragma once

#include <array>

namespace velkor::kinematics {

// The eight joint vectors of six angles that a closed-form solver returns for
// one flange pose (joint 1 first). Unreachable candidates hold NaN.
using Candidates = std::array<std::array<double, 6>, 8>;

}  // namespace velkor::kinematics
