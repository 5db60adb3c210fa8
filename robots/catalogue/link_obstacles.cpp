/*
 * Turns hull tables into the obstacles of an arm's links and keeps track of which arm carries
 * them. Tables are first grouped and meshed into defaults without a carrier. A new arm then copies
 * those defaults and claims them, and a cloned arm claims the ones that still name its source.
 */
#include "link_obstacles.hpp"

#include <string>
#include <string_view>

#include "velkor/convex.hpp"
#include "velkor/frame.hpp"

namespace velkor::robots::catalogue {

namespace {

Convex mesh_of(HullTable const& table) {
    std::vector<std::array<float, 3>> const vertices(table.vertices.begin(), table.vertices.end());
    std::vector<std::array<std::uint64_t, 3>> const triangles(table.triangles.begin(), table.triangles.end());
    return Convex(vertices, triangles);
}

}  // namespace

Obstacle make_link_obstacle(HullTable const& table) {
    return Obstacle(std::string(table.name), mesh_of(table), Frame::Identity(), "000000", 0.0f);
}

std::vector<Obstacle> link_obstacles_of(std::span<HullTable const> tables) {
    std::vector<Obstacle> obstacles;
    // The step is at the end of the body: names a, b, b, c give the groups [0, 1), [1, 3) and [3,
    // 4), so three obstacles. Equal names that are not adjacent stay separate obstacles.
    for (std::size_t first = 0; first < tables.size();) {
        // Starting one past first gives each group at least one table, so the loop always
        // advances.
        std::size_t end = first + 1;
        while (end < tables.size() && std::string_view(tables[end].name) == tables[first].name) ++end;
        if (end == first + 1) {
            obstacles.push_back(make_link_obstacle(tables[first]));
        } else {
            std::vector<Convex> pieces;
            for (std::size_t i = first; i < end; ++i) pieces.push_back(mesh_of(tables[i]));
            obstacles.emplace_back(std::string(tables[first].name), pieces, Frame::Identity(), "000000", 0.0f);
        }
        first = end;
    }
    return obstacles;
}

void adopt_link_obstacles(RobotArm& arm, std::span<Obstacle const> defaults) {
    for (std::size_t i = 0; i < defaults.size() && i < arm.link_obstacles.size(); ++i) {
        arm.link_obstacles[i] = defaults[i];
    }
    // Claiming follows copying, because the defaults name no carrier. It also covers entries
    // beyond the end of defaults.
    for (auto& obstacle : arm.link_obstacles) carried_by(obstacle, arm);
}

void carried_by(Obstacle& obstacle, RobotArm const& arm) {
    // The raw pointer does not keep the arm alive, so the arm's lifetime token is stored with it.
    obstacle.robot = &arm;
    obstacle.robot_alive = arm.lifetime.token;
}

void carry_obstacles(RobotArm& arm, RobotArm const* previous) {
    for (auto& obstacle : arm.link_obstacles) {
        // Obstacles naming another robot keep it; a null previous matches those that name none.
        if (obstacle.robot == previous) carried_by(obstacle, arm);
    }
    if (arm.end_effector_obstacle && arm.end_effector_obstacle->robot == previous) {
        carried_by(*arm.end_effector_obstacle, arm);
    }
    if (arm.item_obstacle && arm.item_obstacle->robot == previous) carried_by(*arm.item_obstacle, arm);
}

}  // namespace velkor::robots::catalogue
