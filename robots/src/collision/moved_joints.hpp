#pragma once

// Which joint of an arm's chain each configuration entry moves, for the
// collision tests that pose or bound the links themselves from the joints'
// axes (the motion bound and the sphere filter).

#include <cstddef>
#include <optional>
#include <vector>

#include "velkor/robots/robot_arm.hpp"

namespace velkor {

// Per configuration entry the chain joint it moves, -1 for an entry that
// moves nothing of the chain (a joint the chain does not reach), and whether
// that joint slides (prismatic) rather than turns (revolute); nothing unless
// every moving joint is moved by one entry of its own, in chain order. A
// chain may hold fixed joints.
struct MovedJoints {
    std::vector<std::ptrdiff_t> joint;
    std::vector<bool> slides;
};
std::optional<MovedJoints> moved_joints(RobotArm const& arm);

// The joints of moved_joints when none of them slides, else nothing.
std::optional<std::vector<std::ptrdiff_t>> turned_joints(RobotArm const& arm);

}  // namespace velkor
