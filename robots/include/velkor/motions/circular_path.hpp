#pragma once

#include <vector>

#include "velkor/motions/path_type.hpp"

namespace velkor {

// An arc of the circle about `center` through the start position, turned by
// `theta` clockwise about `normal` as seen from its tip (a right-handed turn
// by -theta; the goal constructor picks the normal that turns towards the
// goal). With `keep_tool_to_surface_orientation` the tool turns with the arc;
// otherwise it keeps the start orientation.
class CircularPath : public PathType {
public:
    Frame start;
    double theta = 0.0;
    std::vector<double> center;
    std::vector<double> normal;
    bool keep_tool_to_surface_orientation = false;

    // Stores the values as given.
    CircularPath(Frame const& start, double theta, std::vector<double> const& center, std::vector<double> const& normal,
                 bool keep_tool_to_surface_orientation);
    // The short arc from the start towards the position of `goal`; the goal's
    // orientation is not used and the goal itself is not stored.
    CircularPath(Frame const& start, Frame const& goal, std::vector<double> const& center,
                 bool keep_tool_to_surface_orientation);

    // The arc is split into as many even steps as whole control periods it
    // takes at `velocity` (at least one, so the last frame is always the
    // arc's end): each step covers at least one period's travel, and less
    // than two unless the whole arc is shorter than one. A centre or normal without three values, a start on the centre or
    // a turn about a zero normal raise a VelkorError; a zero `theta` gives the
    // start frame alone. The normal is normalised before use.
    std::vector<Frame> calculate_path(double velocity, double delta_time) const override;
};

}  // namespace velkor
