#pragma once

#include <vector>

#include "velkor/motions/path_type.hpp"

namespace velkor {

// A path of frames that the user gives: followed as it stands, one frame per
// control period, so the frames' spacing sets the tool's speed.
class ArbitraryPath : public PathType {
public:
    std::vector<Frame> path;

    explicit ArbitraryPath(std::vector<Frame> const& path) : path(path) {}

    // The frames as given, whatever the velocity and control period.
    std::vector<Frame> calculate_path(double /*velocity*/, double /*delta_time*/) const override { return path; }
};

}  // namespace velkor
