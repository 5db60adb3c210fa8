#pragma once

#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velkor/targets/cartesian_region.hpp"
#include "velkor/targets/cartesian_waypoint.hpp"
#include "velkor/targets/region.hpp"
#include "velkor/targets/robot_map.hpp"
#include "velkor/targets/waypoint.hpp"

namespace velkor {

// The multi-robot point: per arm a joint position, a waypoint or a Cartesian waypoint.
using MultiRobotPoint = points::RobotMap<std::vector<double>, Waypoint, CartesianWaypoint>;

// A fully specified target. A bare joint position stands for that position at rest.
using ExactPoint = std::variant<std::vector<double>, Waypoint, CartesianWaypoint, MultiRobotPoint>;

// An exact target or a region; the first four alternatives are those of ExactPoint.
using Point = std::variant<std::vector<double>, Waypoint, CartesianWaypoint, MultiRobotPoint, Region, CartesianRegion>;

// The multi-robot point's bare form: "points", an object with the point form
// of each entry under the arm's name (an array reads with the indices as names).
// Reading adds to the map and keeps the entries it already holds, also under a
// key the document names; an entry that is itself a multi-robot point, or a
// "points" value of another kind, raises a VelkorError.
void to_json(nlohmann::json& j, MultiRobotPoint const& point);
void from_json(nlohmann::json const& j, MultiRobotPoint& point);

// The point forms: the bare form of the held target with "class" "point",
// "type" ("waypoint" or "region") and "space" ("joint" or "cartesian"; none for
// a multi-robot point). A joint position is written as a waypoint at rest and
// reads back as a Waypoint. A "type" or "space" value that names no target
// this form can hold raises a VelkorError naming the key and the value.
void to_json(nlohmann::json& j, ExactPoint const& point);
void from_json(nlohmann::json const& j, ExactPoint& point);
void to_json(nlohmann::json& j, Point const& point);
void from_json(nlohmann::json const& j, Point& point);

}  // namespace velkor
