#pragma once

#include "velkor/motions/path_type.hpp"

namespace velkor {

// A straight line from `start` to `goal`; the orientation turns from the one
// to the other along the way. Frames lie one control period apart at exactly
// the requested speed, so the last one reaches the goal only when the line's
// duration is a whole number of periods.
class LinearPath : public PathType {
public:
    Frame start;
    Frame goal;

    LinearPath(Frame const& start, Frame const& goal);

    // A line whose start and goal share one position has no duration at any
    // speed and raises a VelkorError.
    std::vector<Frame> calculate_path(double velocity, double delta_time) const override;

    // The goal.
    std::optional<Frame> end_frame() const override;
};

}  // namespace velkor
