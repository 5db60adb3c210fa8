#pragma once

// A project of many joint waypoints and motions between them, for loading
// tests and the loading benchmark.

#include <cstddef>

#include <nlohmann/json.hpp>

namespace velkor::scenes {

// The first joint of waypoint i of a large project.
double large_project_joint(std::size_t i);

// One UR5e ("ur", uid "r-ur") with `count` joint waypoints (uid "w-<i>", name
// "p<i>") and `count` motions: motion "m<i>" runs from waypoint i to waypoint
// count - 1 - i, so that no lookup finds its waypoint near where the previous
// one did.
nlohmann::json large_project(std::size_t count);

}  // namespace velkor::scenes
