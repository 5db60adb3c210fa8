/*
 * Tests whether a waypoint lies between a region's lower and upper bounds on position, velocity
 * and acceleration, and converts regions to and from JSON. A joint position is first turned into a
 * TCP waypoint by `tcp_waypoint` and then takes the same test as a Cartesian one. Positions are
 * compared in the region's own frame, velocities and accelerations as the waypoint gives them.
 */
#include "velkor/targets/cartesian_region.hpp"

#include <nlohmann/json.hpp>

#include "velkor/error.hpp"
#include "velkor/json_util.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/targets/cartesian_waypoint.hpp"
#include "velkor/targets/waypoint.hpp"

namespace velkor {

namespace {

// Bounds are inclusive, so a region with equal low and high x still accepts that one x. `slack`
// widens both sides: with low.x = 0 and a slack of 1e-9, x = -3e-17 is inside and x = -1e-6 is
// not. A NaN coordinate fails its comparisons and counts as outside.
bool inside(Eigen::Vector3d const& p, CartesianRegionBound const& low, CartesianRegionBound const& high,
            double slack = 0.0) {
    return low.x - slack <= p.x() && p.x() <= high.x + slack && low.y - slack <= p.y() && p.y() <= high.y + slack &&
           low.z - slack <= p.z() && p.z() <= high.z + slack;
}

// How far (m) a position taken into the region's frame may lie beyond a
// bound and still count as on it: the frame's inverse is exact only up to
// rounding, so a point placed on a bound (a sample of a flat region, a
// goal on its surface) landed a few 1e-17 m outside, and the bounds, which
// are inclusive, refused it.
constexpr double frame_rounding = 1e-9;

}  // namespace

// The parameter hides the member of the same name, hence `this->`. The bounds keep their default
// values.
CartesianRegion::CartesianRegion(Frame const& origin) { this->origin = origin; }

// In each initialiser the outer name is the member and the inner one the parameter. Velocity and
// acceleration bounds, like the origin, stay at their defaults.
CartesianRegion::CartesianRegion(CartesianRegionBound const& min_position, CartesianRegionBound const& max_position,
                                 std::optional<std::vector<double>> const& reference_config)
    : min_position(min_position), max_position(max_position), reference_config(reference_config) {}

CartesianRegion::CartesianRegion(CartesianRegionBound const& min_position, CartesianRegionBound const& max_position,
                                 CartesianRegionBound const& min_velocity, CartesianRegionBound const& max_velocity,
                                 std::optional<std::vector<double>> const& reference_config)
    : min_position(min_position),
      max_position(max_position),
      min_velocity(min_velocity),
      max_velocity(max_velocity),
      reference_config(reference_config) {}

CartesianRegion::CartesianRegion(CartesianRegionBound const& min_position, CartesianRegionBound const& max_position,
                                 CartesianRegionBound const& min_velocity, CartesianRegionBound const& max_velocity,
                                 CartesianRegionBound const& min_acceleration,
                                 CartesianRegionBound const& max_acceleration,
                                 std::optional<std::vector<double>> const& reference_config)
    : min_position(min_position),
      max_position(max_position),
      min_velocity(min_velocity),
      max_velocity(max_velocity),
      min_acceleration(min_acceleration),
      max_acceleration(max_acceleration),
      reference_config(reference_config) {}

bool CartesianRegion::is_within(CartesianWaypoint const& waypoint) const {
    // Positions are taken into the region's frame by its inverse, which the
    // transposed rotation is only for a rotation.
    require_rigid(origin, "planner", "frame of a Cartesian region");
    // Subtracting the origin comes before the rotation. With the region at (1, 0, 0) turned 90
    // degrees about z, a waypoint at (1, 2, 0) gives the difference (0, 2, 0) and the local
    // position (2, 0, 0), which is what the bounds are compared with.
    Eigen::Vector3d const local =
        origin.linear().transpose() * (waypoint.position.translation() - origin.translation());
    // Only the position has gone through the inverse frame, so only it gets the rounding slack;
    // velocity and acceleration are compared exactly.
    return inside(local, min_position, max_position, frame_rounding) &&
           inside(waypoint.velocity.translation(), min_velocity, max_velocity) &&
           inside(waypoint.acceleration.translation(), min_acceleration, max_acceleration);
}

bool CartesianRegion::is_within(Waypoint const& waypoint, std::shared_ptr<RobotArm> const& arm) const {
    // A missing arm is an error of the caller and throws, whereas a position with the wrong number
    // of joints gives no TCP waypoint and simply counts as not within.
    if (!arm) throw VelkorError("planner", "A Cartesian region needs an arm to compare a joint position with.");
    auto const tcp = tcp_waypoint(waypoint.position, *arm);
    return tcp && is_within(*tcp);
}

void to_json(nlohmann::json& j, CartesianRegionBound const& bound) {
    j = nlohmann::json{{"x", bound.x}, {"y", bound.y}, {"z", bound.z}, {"gamma", bound.gamma}, {"alpha", bound.alpha}};
}

void from_json(nlohmann::json const& j, CartesianRegionBound& bound) {
    // Each bound key is required; a missing one is the JSON library's key-not-found error.
    auto const required = [&](char const* key) { return j.at(key).get<double>(); };
    // The fields are assigned one after another, so an exception at a later key leaves the earlier
    // ones already overwritten.
    bound.x = required("x");
    bound.y = required("y");
    bound.z = required("z");
    bound.gamma = required("gamma");
    bound.alpha = required("alpha");
}

void to_json(nlohmann::json& j, CartesianRegion const& region) {
    j = nlohmann::json{{"frame_origin", region.origin},
                       {"min_position", region.min_position},
                       {"max_position", region.max_position},
                       {"min_velocity", region.min_velocity},
                       {"max_velocity", region.max_velocity},
                       {"min_acceleration", region.min_acceleration},
                       {"max_acceleration", region.max_acceleration}};
    // Written only when set, so that reading the document back into a new region does not turn an
    // absent configuration into an empty one.
    if (region.reference_config) j["reference_config"] = *region.reference_config;
}

void from_json(nlohmann::json const& j, CartesianRegion& region) {
    // Runs first, so that a "frame_origin" read below has the last word on `origin`. Without that
    // key, `origin` stays as this step left it.
    Element::from_json(j, region);
    auto const required = [&](char const* key) {
        // A missing bound is reported through `require_key` with the region's name; a bound that
        // lacks one of its own keys, such as "gamma", raises the JSON library's error instead.
        return require_key(j, key, "environment", "Cartesian region").get<CartesianRegionBound>();
    };
    if (j.contains("frame_origin")) region.origin = j.at("frame_origin").get<Frame>();
    region.min_position = required("min_position");
    region.max_position = required("max_position");
    region.min_velocity = required("min_velocity");
    region.max_velocity = required("max_velocity");
    region.min_acceleration = required("min_acceleration");
    region.max_acceleration = required("max_acceleration");
    if (j.contains("reference_config")) region.reference_config = j.at("reference_config").get<std::vector<double>>();
}

}  // namespace velkor
