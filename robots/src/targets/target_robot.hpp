#pragma once

// The robot checks shared by the target operations.

#include <memory>
#include <vector>

#include "velkor/error.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/targets/waypoint.hpp"

namespace velkor::detail {

inline Robot& require_robot(std::shared_ptr<Robot> const& robot) {
    if (!robot) throw VelkorError("planner", "Please pass a valid 'robot' to resolve the target.");
    return *robot;
}

// The robot as a single arm, for targets given in Cartesian space.
inline std::shared_ptr<RobotArm> require_arm(std::shared_ptr<Robot> const& robot) {
    auto arm = std::dynamic_pointer_cast<RobotArm>(robot);
    if (!arm) {
        require_robot(robot);
        throw VelkorError("planner", "Cartesian waypoints are currently only supported for single arm robots.");
    }
    return arm;
}

// Appends the three lists of `part` to those of `output`.
inline void append(Waypoint& output, Waypoint const& part) {
    output.position.insert(output.position.end(), part.position.begin(), part.position.end());
    output.velocity.insert(output.velocity.end(), part.velocity.begin(), part.velocity.end());
    output.acceleration.insert(output.acceleration.end(), part.acceleration.begin(), part.acceleration.end());
}

}  // namespace velkor::detail
