#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <velkor/environment/environment.hpp>

namespace velkor::scenes {

// Collision-free joint positions drawn uniformly within the robot's position
// limits from a seed; colliding draws are rejected. The same seed gives the
// same sequence (the generator and its conversion to doubles are our own, so
// the sequence does not depend on the standard library).
class RandomConfigurations {
public:
    // Draws within the position limits, narrowed to [-half_range, half_range]
    // when one is given.
    RandomConfigurations(std::shared_ptr<Environment> environment, std::shared_ptr<Robot> robot, std::uint64_t seed,
                         std::optional<double> half_range = std::nullopt);

    // The next free joint position. Throws std::runtime_error when 100000
    // draws in a row collide (a scene without free space).
    std::vector<double> next();

    // Number of draws made so far, rejected ones included.
    std::uint64_t draws() const { return draw_count; }

private:
    double uniform();  // in [0, 1)

    std::shared_ptr<Environment> environment;
    std::shared_ptr<Robot> robot;
    std::vector<double> low, high;
    std::uint64_t state;
    std::uint64_t draw_count = 0;
};

}  // namespace velkor::scenes
