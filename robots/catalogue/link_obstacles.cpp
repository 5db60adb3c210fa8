#include "link_obstacles.hpp"

#include <string>

#include "velkor/convex.hpp"
#include "velkor/frame.hpp"

namespace velkor::robots::catalogue {

Obstacle make_link_obstacle(HullTable const& table) {
    std::vector<std::array<float, 3>> const vertices(table.vertices.begin(), table.vertices.end());
    std::vector<std::array<std::uint64_t, 3>> const triangles(table.triangles.begin(), table.triangles.end());
    return Obstacle(std::string(table.name), Convex(vertices, triangles), Frame::Identity(), "000000", 0.0f);
}

void adopt_link_obstacles(RobotArm& arm, std::span<Obstacle const> defaults) {
    for (std::size_t i = 0; i < defaults.size() && i < arm.link_obstacles.size(); ++i) {
        arm.link_obstacles[i] = defaults[i];
    }
    for (auto& obstacle : arm.link_obstacles) obstacle.robot = &arm;
}

void carry_obstacles(RobotArm& arm, RobotArm const* previous) {
    for (auto& obstacle : arm.link_obstacles) {
        if (obstacle.robot == previous) obstacle.robot = &arm;
    }
    if (arm.end_effector_obstacle && arm.end_effector_obstacle->robot == previous) {
        arm.end_effector_obstacle->robot = &arm;
    }
    if (arm.item_obstacle && arm.item_obstacle->robot == previous) arm.item_obstacle->robot = &arm;
}

}  // namespace velkor::robots::catalogue
