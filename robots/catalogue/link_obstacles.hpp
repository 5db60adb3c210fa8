#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "hull_table.hpp"
#include "velkor/obstacle.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor::robots::catalogue {

// The link obstacle of one hull table: its name, the table's convex mesh at the
// identity origin, colour "000000", safety margin 0 and no carrying robot.
Obstacle make_link_obstacle(HullTable const& table);

template <std::size_t N>
std::array<Obstacle, N> make_link_obstacles(std::array<HullTable, N> const& tables) {
    std::array<Obstacle, N> obstacles;
    for (std::size_t i = 0; i < N; ++i) obstacles[i] = make_link_obstacle(tables[i]);
    return obstacles;
}

// Copies a model's default link obstacles into the arm and makes the arm their carrier.
void adopt_link_obstacles(RobotArm& arm, std::span<Obstacle const> defaults);

// Makes `arm` the carrier of every obstacle that names `previous` (a clone takes
// over the obstacles it copied from its source).
void carry_obstacles(RobotArm& arm, RobotArm const* previous);

// A member-wise copy of a model whose obstacles name the copy.
template <class Model>
std::shared_ptr<Model> clone_model(Model const& source) {
    auto copy = std::make_shared<Model>(source);
    carry_obstacles(*copy, &source);
    return copy;
}

}  // namespace velkor::robots::catalogue
