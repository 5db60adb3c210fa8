#pragma once

#include <memory>

#include "velkor/environment/environment.hpp"

namespace velkor {

// Rebuilds the collision world's parts of `robot` from its current links, end
// effector and item before a motion of it is planned or checked. When
// `robot` is one arm of a robot of the environment with several arms, that
// robot's other arms are rebuilt too (what one hand holds is in the other's
// way) and stay posed where the world had them.
void update_collision_robot(Environment& environment, std::shared_ptr<Robot> const& robot);

}  // namespace velkor
