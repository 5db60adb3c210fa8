#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velkor/element.hpp"

namespace velkor {

// A joint-space target: positions, velocities and accelerations per joint.
struct Waypoint : Element {
    // Entries of two coinciding waypoints differ by at most this much.
    static constexpr double tolerance = 1e-7;

    std::vector<double> position;
    std::vector<double> velocity;
    std::vector<double> acceleration;

    // At rest: velocity and acceleration are zeros, as many as positions.
    Waypoint(std::initializer_list<double> position);
    Waypoint(std::vector<double> const& position);
    // The velocity keeps its own length; the acceleration is zeros, as many as positions.
    Waypoint(std::vector<double> const& position, std::vector<double> const& velocity);
    // All three lists zero, `degrees_of_freedom` long.
    explicit Waypoint(std::size_t degrees_of_freedom = 0);

    // Whether the two waypoints coincide: lists of equal lengths whose entries
    // differ by at most `tolerance`. A NaN entry coincides with nothing.
    bool is_within(Waypoint const& other) const;
};

// The bare form: "position", "velocity" and "acceleration" (all required).
void to_json(nlohmann::json& j, Waypoint const& waypoint);
void from_json(nlohmann::json const& j, Waypoint& waypoint);

}  // namespace velkor
