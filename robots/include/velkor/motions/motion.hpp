#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velkor/motions/linear_section.hpp"
#include "velkor/robots/robot.hpp"
#include "velkor/targets/point.hpp"

namespace velkor {

// A request for a collision-free point-to-point motion, optionally through a
// few exact waypoints and with straight Cartesian sections at both ends.
struct Motion {
    std::string name;
    Point start;  // may be a region
    Point goal;   // may be a region
    // A copy of the robot taken at construction: what the JSON form writes.
    // Null means the environment's robot.
    std::shared_ptr<Robot> robot;
    // The robot object passed in, shared with its owner.
    std::shared_ptr<Robot> shared_robot;
    bool ignore_collisions = false;
    std::vector<ExactPoint> waypoints;  // passed through exactly; at most a few
    std::optional<LinearSection> linear_retraction;
    std::optional<LinearSection> linear_approach;
    // The item may be in collision at the start (it is moved out and never back in).
    bool soft_collision_start = false;
    // The item may be in collision at the goal (entered once, time in collision minimised).
    bool soft_collision_goal = false;
    double path_length_loss_weight = 0.1;
    double orientation_loss_weight = 0.0;
    // Direction in world coordinates in which the tool axis should point.
    std::array<double, 3> orientation_target{0.0, 0.0, 1.0};
    std::optional<double> cartesian_tcp_speed_cutoff;  // [m/s]
    std::optional<std::vector<ExactPoint>> initial_waypoints;  // seeds of the optimisation

    Motion() = default;
    Motion(std::string const& name, std::shared_ptr<Robot> robot, Point const& start, Point const& goal);

    // Whether the joint-space start and goal satisfy this motion's start and goal on the robot.
    bool is_within(std::shared_ptr<Robot> const& robot, Waypoint const& start, Waypoint const& goal) const;

    // Differs in name, start or goal (as targets), the soft-collision flags,
    // which linear sections are set, or the two loss weights. Robots, waypoints,
    // section contents and the remaining options take no part.
    bool operator!=(Motion const& other) const;
};

// "type" "joint", "name", "start" and "goal" as points, "robot" (the copy's
// own form) when set, and the options; "waypoints" only when there are any,
// "initial_waypoints" whenever set. Reading needs "name", "start" and "goal",
// keeps the current value of every absent option and restores no robot.
void to_json(nlohmann::json& j, Motion const& motion);
void from_json(nlohmann::json const& j, Motion& motion);

}  // namespace velkor
