#pragma once

// Which link of an arm each configuration entry moves, for the collision
// tests that pose or bound the links themselves from the joints' axes (the
// motion bound and the sphere filter).

#include <cstddef>
#include <optional>
#include <vector>

#include "velkor/robots/robot_arm.hpp"

namespace velkor {

// Per configuration entry the index of the link its joint moves (as
// get_link_frame numbers them), -1 for an entry that moves nothing of the
// chain (a joint the chain does not reach), and whether that joint slides
// (prismatic) rather than turns (revolute); `links` the number of link
// indices, those riding on the flange and the TCP included. Nothing unless
// every moving joint is moved by one entry of its own, in chain order. A
// chain may hold fixed joints, and a custom robot may carry a child arm (a
// linear axis): the child's entries and links follow its own.
struct MovedJoints {
    std::vector<std::ptrdiff_t> link;
    std::vector<bool> slides;
    std::size_t links = 0;
};
std::optional<MovedJoints> moved_joints(RobotArm const& arm);

// Per configuration entry the joint of the arm's own chain it turns (-1
// none), when none of them slides and the arm carries no child; else nothing.
std::optional<std::vector<std::ptrdiff_t>> turned_joints(RobotArm const& arm);

}  // namespace velkor
