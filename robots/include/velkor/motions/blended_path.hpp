#pragma once

#include <vector>

#include "velkor/motions/path_type.hpp"

namespace velkor {

// A polyline through `waypoints` whose corners are rounded by circular blends
// of `blend_radius`. With `keep_tool_to_surface_orientation` the tool turns
// with each blend and keeps its orientation along the straight pieces that
// follow a blend; the last piece (and one through a waypoint where the path
// runs straight on) turns it from there to its end waypoint's orientation
// along its length.
class BlendedPath : public PathType {
public:
    std::vector<Frame> waypoints;
    double blend_radius = 0.0;
    bool keep_tool_to_surface_orientation = false;

    // Stores the values as given.
    BlendedPath(std::vector<Frame> const& waypoints, double blend_radius, bool keep_tool_to_surface_orientation);
    // The blend radius becomes a fifth of the shortest distance between two
    // consecutive waypoints. Fewer than two waypoints raise a VelkorError.
    BlendedPath(std::vector<Frame> const& waypoints, bool keep_tool_to_surface_orientation);

    // Fewer than two waypoints give no frames. Consecutive waypoints at one
    // position, or a blend radius that is negative or not finite, raise a
    // VelkorError. A corner with a blend radius of zero is passed sharply, as
    // are corners where the path runs straight on or turns straight back.
    std::vector<Frame> calculate_path(double velocity, double delta_time) const override;

    // The last waypoint, where the path's final straight piece ends; none
    // for fewer than two waypoints.
    std::optional<Frame> end_frame() const override;
};

}  // namespace velkor
