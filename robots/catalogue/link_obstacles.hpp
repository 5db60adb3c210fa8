#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "hull_table.hpp"
#include "velkor/obstacle.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor::robots::catalogue {

// The link obstacle of one hull table: its name, the table's convex mesh at the
// identity origin, colour "000000", safety margin 0 and no carrying robot.
Obstacle make_link_obstacle(HullTable const& table);

// The link obstacles of a model's hull tables, in table order. Consecutive
// tables of one name are the pieces of one link: its obstacle holds their
// meshes as a list, in table order.
std::vector<Obstacle> link_obstacles_of(std::span<HullTable const> tables);

// The `Links` link obstacles of a model whose tables hold pieces (more tables than links).
template <std::size_t Links, std::size_t Tables>
std::array<Obstacle, Links> make_link_obstacles(std::array<HullTable, Tables> const& tables) {
    auto built = link_obstacles_of(tables);
    if (built.size() != Links) throw std::logic_error("hull tables and links of a model differ in number");
    std::array<Obstacle, Links> obstacles;
    for (std::size_t i = 0; i < Links; ++i) obstacles[i] = std::move(built[i]);
    return obstacles;
}

template <std::size_t N>
std::array<Obstacle, N> make_link_obstacles(std::array<HullTable, N> const& tables) {
    return make_link_obstacles<N, N>(tables);
}

// Makes `arm` the carrier of `obstacle`, for as long as the arm lives.
void carried_by(Obstacle& obstacle, RobotArm const& arm);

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
