#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <velkor/environment/environment.hpp>

namespace velkor::scenes {

// The first fraction s in [0, 1] at which the robot collides on the straight
// joint line a + s (b - a), checked at both ends and at evenly spaced points
// no joint moves more than `max_step` radians between; empty when all are free.
std::optional<double> first_collision_on_line(Environment& environment, std::shared_ptr<Robot> const& robot,
                                              std::vector<double> const& a, std::vector<double> const& b,
                                              double max_step = 0.005);

}  // namespace velkor::scenes
