#pragma once

// Which joint of an arm's chain each configuration entry turns, for the
// collision tests that pose or bound the links themselves from the joints'
// axes (the motion bound and the sphere filter).

#include <cstddef>
#include <optional>
#include <vector>

#include "velkor/robots/robot_arm.hpp"

namespace velkor {

// Per configuration entry the chain joint it turns, -1 for an entry that
// moves nothing of the chain (a joint the chain does not reach); nothing
// unless every moving joint is revolute and turned by one entry of its own,
// in chain order. A chain may hold fixed joints.
std::optional<std::vector<std::ptrdiff_t>> turned_joints(RobotArm const& arm);

}  // namespace velkor
