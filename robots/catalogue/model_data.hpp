#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link_obstacles.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor::robots::catalogue {

// The fixed data of a model: its key, class name, control rate and limits
// (minimum and maximum positions, default maxima of velocity, acceleration and jerk).
struct ModelData {
    char const* model;
    char const* name;
    std::optional<double> control_rate;
    std::vector<double> min_position;
    std::vector<double> max_position;
    std::vector<double> max_velocity;
    std::vector<double> max_acceleration;
    std::vector<double> max_jerk;
};

// The constructor steps common to every model: identity, rate, limits and
// maxima, then the current maxima from the defaults and the link obstacles.
inline void set_up(RobotArm& arm, ModelData const& data, std::span<Obstacle const> link_obstacles) {
    arm.model = data.model;
    arm.name = data.name;
    if (data.control_rate) arm.control_rate = data.control_rate;
    arm.min_position = data.min_position;
    arm.max_position = data.max_position;
    arm.default_max_velocity = data.max_velocity;
    arm.default_max_acceleration = data.max_acceleration;
    arm.default_max_jerk = data.max_jerk;
    arm.set_speed(1.0);
    adopt_link_obstacles(arm, link_obstacles);
}

}  // namespace velkor::robots::catalogue
