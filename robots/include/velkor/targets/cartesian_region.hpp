#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velkor/element.hpp"
#include "velkor/frame.hpp"

namespace velkor {

class RobotArm;
struct CartesianWaypoint;
struct Waypoint;

// One corner of a Cartesian box: a position [m] and two angles that are carried along.
struct CartesianRegionBound {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double gamma = 0.0;
    double alpha = 0.0;
};

// A box of TCP states: positions in the region's own frame (its `origin`),
// linear velocities and accelerations in world coordinates.
struct CartesianRegion : Element {
    CartesianRegionBound min_position;
    CartesianRegionBound max_position;
    CartesianRegionBound min_velocity;
    CartesianRegionBound max_velocity;
    CartesianRegionBound min_acceleration;
    CartesianRegionBound max_acceleration;
    std::optional<std::vector<double>> reference_config;

    CartesianRegion() = default;
    explicit CartesianRegion(Frame const& origin);
    CartesianRegion(CartesianRegionBound const& min_position, CartesianRegionBound const& max_position,
                    std::optional<std::vector<double>> const& reference_config = std::nullopt);
    CartesianRegion(CartesianRegionBound const& min_position, CartesianRegionBound const& max_position,
                    CartesianRegionBound const& min_velocity, CartesianRegionBound const& max_velocity,
                    std::optional<std::vector<double>> const& reference_config = std::nullopt);
    CartesianRegion(CartesianRegionBound const& min_position, CartesianRegionBound const& max_position,
                    CartesianRegionBound const& min_velocity, CartesianRegionBound const& max_velocity,
                    CartesianRegionBound const& min_acceleration, CartesianRegionBound const& max_acceleration,
                    std::optional<std::vector<double>> const& reference_config = std::nullopt);

    // Whether the waypoint's TCP position (in the region's frame), and the
    // translations of its velocity and acceleration frames, lie in their boxes,
    // bounds included; a NaN component lies outside. Orientation is not tested.
    bool is_within(CartesianWaypoint const& waypoint) const;
    // The same for the TCP of the joint position on `arm`, at rest. A position
    // that does not fit the arm lies outside. Runs forward kinematics on the arm.
    bool is_within(Waypoint const& waypoint, std::shared_ptr<RobotArm> const& arm) const;
};

// The bare form: "frame_origin" (the origin; kept when absent), the six bound
// objects with "x", "y", "z", "gamma" and "alpha" (all required), and
// "reference_config" (written when set).
void to_json(nlohmann::json& j, CartesianRegionBound const& bound);
void from_json(nlohmann::json const& j, CartesianRegionBound& bound);
void to_json(nlohmann::json& j, CartesianRegion const& region);
void from_json(nlohmann::json const& j, CartesianRegion& region);

}  // namespace velkor
