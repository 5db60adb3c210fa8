#pragma once

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "velkor/robots/robot.hpp"
#include "velkor/targets/point.hpp"

namespace velkor {

// A request for a straight Cartesian line between two exact targets.
struct LinearMotion {
    std::string name;
    ExactPoint start;
    ExactPoint goal;
    // A copy of the robot taken at construction: what the JSON form writes.
    std::shared_ptr<Robot> robot;
    // The robot object passed in, shared with its owner.
    std::shared_ptr<Robot> shared_robot;
    bool ignore_collisions = true;

    LinearMotion() = default;
    LinearMotion(std::string const& name, std::shared_ptr<Robot> robot, ExactPoint const& start,
                 ExactPoint const& goal);

    // Differs in name, start or goal (as targets); robots and the collision switch take no part.
    bool operator!=(LinearMotion const& other) const;
};

// "type" "linear", "name", "start" and "goal" as exact points, "robot" when
// set, "ignore_collisions". Reading needs "name", "start" and "goal" and
// restores no robot.
void to_json(nlohmann::json& j, LinearMotion const& motion);
void from_json(nlohmann::json const& j, LinearMotion& motion);

}  // namespace velkor
