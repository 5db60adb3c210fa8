/*
 * Builds the project JSON in memory: one pass over the indices produces a waypoint and a motion
 * each, and both arrays then go into a single environment with one robot and no obstacles.
 */
#include "large_project.hpp"

#include <string>
#include <vector>

namespace velkor::scenes {

// Gives each waypoint its own value to check after loading: waypoint 1000 has about 0.01.
double large_project_joint(std::size_t i) { return 1e-5 * static_cast<double>(i); }

nlohmann::json large_project(std::size_t count) {
    using nlohmann::json;
    auto const uid = [](std::size_t i) { return "w-" + std::to_string(i); };
    // An explicit array stays [] for a count of 0, where a default json would be null.
    json waypoints = json::array();
    json motions = json::array();
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<double> const position{large_project_joint(i), -1.2, 1.1, -1.0, -1.5, 0.0};
        waypoints.push_back({{"uid", uid(i)},
                             {"name", "p" + std::to_string(i)},
                             {"type", "waypoint"},
                             {"space", "joint"},
                             {"position", position},
                             {"velocity", std::vector<double>(6, 0.0)},
                             {"acceleration", std::vector<double>(6, 0.0)}});
        // With a count of 4 the motions run 0-3, 1-2, 2-1 and 3-0; with an odd count the middle
        // one starts and ends at the same waypoint.
        motions.push_back(
            {{"name", "m" + std::to_string(i)}, {"robot", "r-ur"}, {"start", uid(i)}, {"goal", uid(count - 1 - i)}});
    }
    return {{"environment",
             {{"robots", {{{"uid", "r-ur"}, {"name", "ur"}, {"model", "universal_ur5e"}}}},
              {"obstacles", json::array()},
              {"waypoints", waypoints},
              {"motions", motions}}}};
}

}  // namespace velkor::scenes
