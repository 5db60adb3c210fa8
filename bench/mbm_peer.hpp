#pragma once

// The sampling-based peer of the MotionBenchMaker benchmark: a bidirectional
// RRT with shortcutting on this project's collision checker, its path timed by
// this project's generator through the path's vertices.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <velkor/environment/environment.hpp>
#include <velkor/robots/robot.hpp>
#include <velkor/trajectories/trajectory.hpp>

namespace velkor::bench {

struct PeerResult {
    std::optional<Trajectory> trajectory;  // sampled at the control period
    std::size_t vertices = 0;              // of the shortcut path, ends included
    bool path_found = false;               // the search found a path (the generator may still fail)
};

// Plans from start to goal within `time_limit` seconds; a check at every
// configuration and along every edge every `resolution` of the joint space's
// diameter. `seed` seeds the search's random numbers (once per process).
PeerResult plan_with_peer(std::shared_ptr<Environment> const& environment, std::shared_ptr<Robot> const& robot,
                          std::vector<double> const& start, std::vector<double> const& goal, double delta_time,
                          double time_limit, double resolution);

void seed_peer(std::uint32_t seed);

}  // namespace velkor::bench
