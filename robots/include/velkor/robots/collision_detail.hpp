#pragma once

namespace velkor {

struct Obstacle;

// The two parties of a detected collision. Neither obstacle is owned: scene
// obstacles belong to the Environment, link obstacles to their RobotArm.
struct CollisionDetail {
    Obstacle const* robot_obstacle = nullptr;  // the robot link's obstacle whose test found it
    Obstacle const* other_obstacle = nullptr;  // a scene obstacle or a link obstacle of this or another arm
};

}  // namespace velkor
