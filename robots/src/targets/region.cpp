/*
 * Builds joint-space regions, tests waypoints against them and converts them to and from JSON. The
 * shorter constructors chain to the longest one and fill the bounds they were not given with
 * zeros, one per entry of `min_position`. That list's length is also the number of joints
 * `is_within` checks.
 */
#include "velkor/targets/region.hpp"

#include <nlohmann/json.hpp>

#include "velkor/json_util.hpp"
#include "velkor/targets/waypoint.hpp"

namespace velkor {

Region::Region(std::vector<double> const& min_position, std::vector<double> const& max_position)
    : Region(min_position, max_position, std::vector<double>(min_position.size(), 0.0),
             std::vector<double>(min_position.size(), 0.0)) {}

Region::Region(std::vector<double> const& min_position, std::vector<double> const& max_position,
               std::vector<double> const& min_velocity, std::vector<double> const& max_velocity)
    : Region(min_position, max_position, min_velocity, max_velocity, std::vector<double>(min_position.size(), 0.0),
             std::vector<double>(min_position.size(), 0.0)) {}

// Takes the lists as given, without comparing their lengths; `is_within` does its own length check
// before indexing.
Region::Region(std::vector<double> const& min_position, std::vector<double> const& max_position,
               std::vector<double> const& min_velocity, std::vector<double> const& max_velocity,
               std::vector<double> const& min_acceleration, std::vector<double> const& max_acceleration)
    : min_position(min_position),
      max_position(max_position),
      min_velocity(min_velocity),
      max_velocity(max_velocity),
      min_acceleration(min_acceleration),
      max_acceleration(max_acceleration) {}

bool Region::is_within(Waypoint const& waypoint) const {
    std::size_t const n = min_position.size();
    // Keeps the indexing below in range: `min_position` sets the joint count, and both other lists
    // must reach it.
    if (waypoint.position.size() < n || max_position.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        // Bounds are inclusive and have no tolerance: for 0 to 1, the value 1.0 is inside and
        // 1.0001 is not. Written as a negation so that a NaN in a bound or in the waypoint is
        // rejected.
        if (!(min_position[i] <= waypoint.position[i] && waypoint.position[i] <= max_position[i])) return false;
    }
    return true;
}

// The keys must stay the same as those `from_json` asks for, or a written region could not be read
// back.
void to_json(nlohmann::json& j, Region const& region) {
    j = nlohmann::json{{"min_position", region.min_position},         {"max_position", region.max_position},
                       {"min_velocity", region.min_velocity},         {"max_velocity", region.max_velocity},
                       {"min_acceleration", region.min_acceleration}, {"max_acceleration", region.max_acceleration}};
}

// Fills `region` directly, list by list, so a value of the wrong type that throws midway leaves
// the earlier lists already replaced.
void from_json(nlohmann::json const& j, Region& region) {
    Element::from_json(j, region);
    auto const required = [&](char const* key) {
        return require_key(j, key, "environment", "region").get<std::vector<double>>();
    };
    region.min_position = required("min_position");
    region.max_position = required("max_position");
    region.min_velocity = required("min_velocity");
    region.max_velocity = required("max_velocity");
    region.min_acceleration = required("min_acceleration");
    region.max_acceleration = required("max_acceleration");
}

}  // namespace velkor
