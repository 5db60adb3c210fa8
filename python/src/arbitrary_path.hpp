#pragma once

#include <string>
#include <vector>

#include "velkor/motions/path_type.hpp"

namespace velkor {

// A path of frames that the user gives: followed as it stands, one frame per
// control period, so the frames' spacing sets the tool's speed.
class ArbitraryPath : public PathType {
public:
    std::vector<Frame> path;

    explicit ArbitraryPath(std::vector<Frame> const& path) : path(path) {}

    // The frames as given, whatever the velocity and control period. Each is
    // a pose for the tool to reach, so each must be a rigid transform.
    std::vector<Frame> calculate_path(double /*velocity*/, double /*delta_time*/) const override {
        for (std::size_t i = 0; i < path.size(); ++i) {
            require_rigid(path[i], "planner", "frame '" + std::to_string(i) + "' of a path");
        }
        return path;
    }
};

}  // namespace velkor
