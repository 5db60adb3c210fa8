#pragma once

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velkor/element.hpp"

namespace velkor {

struct Waypoint;

// A box in joint space: bounds per joint for position, velocity and acceleration.
struct Region : Element {
    std::vector<double> min_position;
    std::vector<double> max_position;
    std::vector<double> min_velocity;
    std::vector<double> max_velocity;
    std::vector<double> min_acceleration;
    std::vector<double> max_acceleration;

    Region() = default;
    // Velocity and acceleration bounds are zeros, as many as `min_position`.
    Region(std::vector<double> const& min_position, std::vector<double> const& max_position);
    // Acceleration bounds are zeros, as many as `min_position`.
    Region(std::vector<double> const& min_position, std::vector<double> const& max_position,
           std::vector<double> const& min_velocity, std::vector<double> const& max_velocity);
    Region(std::vector<double> const& min_position, std::vector<double> const& max_position,
           std::vector<double> const& min_velocity, std::vector<double> const& max_velocity,
           std::vector<double> const& min_acceleration, std::vector<double> const& max_acceleration);

    // Whether the waypoint's position lies in the position box, bounds
    // included; velocities and accelerations are not looked at. A region
    // without position bounds holds every waypoint; a position or upper bound
    // shorter than the lower bounds, or a NaN entry, lies outside.
    bool is_within(Waypoint const& waypoint) const;
};

// The bare form: the six bound lists, all required.
void to_json(nlohmann::json& j, Region const& region);
void from_json(nlohmann::json const& j, Region& region);

}  // namespace velkor
