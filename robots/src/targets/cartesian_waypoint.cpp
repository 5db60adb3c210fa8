/*
 * Compares Cartesian waypoints by pose, velocity and acceleration within a shared tolerance, and
 * converts them to and from JSON. Joint positions enter the comparison through `tcp_waypoint`,
 * which runs the arm's forward kinematics; in the other direction, the arm's inverse kinematics
 * takes its pose and reference configuration from a waypoint.
 */
#include "velkor/targets/cartesian_waypoint.hpp"

#include <nlohmann/json.hpp>

#include "velkor/error.hpp"
#include "velkor/json_util.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/targets/waypoint.hpp"

namespace velkor {

namespace {

// Both distances must be strictly below the tolerance, and the same number serves for the
// translation and for the angle. Frames at the same place but turned against each other therefore
// do not coincide.
bool frames_coincide(Frame const& a, Frame const& b) {
    return a.translational_distance(b) < CartesianWaypoint::tolerance &&
           a.angular_distance(b) < CartesianWaypoint::tolerance;
}

}  // namespace

CartesianWaypoint::CartesianWaypoint(Frame const& position,
                                     std::optional<std::vector<double>> const& reference_config)
    : position(position), reference_config(reference_config) {}

CartesianWaypoint::CartesianWaypoint(Frame const& position, Frame const& velocity,
                                     std::optional<std::vector<double>> const& reference_config)
    : position(position), velocity(velocity), reference_config(reference_config) {}

CartesianWaypoint::CartesianWaypoint(Frame const& position, Frame const& velocity, Frame const& acceleration,
                                     std::optional<std::vector<double>> const& reference_config)
    : position(position), velocity(velocity), acceleration(acceleration), reference_config(reference_config) {}

bool CartesianWaypoint::is_within(CartesianWaypoint const& other) const {
    // A rotation that is no rotation has no distance to one (an all-zero
    // matrix would coincide with a half turn), as it has no joint position.
    require_rigid(position, "planner", "pose of a Cartesian waypoint");
    // All three frames have to match, so two waypoints with the same pose but different velocities
    // are not within each other.
    return frames_coincide(position, other.position) && frames_coincide(velocity, other.velocity) &&
           frames_coincide(acceleration, other.acceleration);
}

bool CartesianWaypoint::is_within(Waypoint const& waypoint, std::shared_ptr<RobotArm> const& arm) const {
    if (!arm) throw VelkorError("planner", "A Cartesian waypoint needs an arm to compare a joint position with.");
    auto const tcp = tcp_waypoint(waypoint.position, *arm);
    // An empty result means that the joint count did not fit the arm; it is answered with false,
    // not with an error.
    return tcp && is_within(*tcp);
}

std::optional<CartesianWaypoint> tcp_waypoint(std::vector<double> const& position, RobotArm& arm) {
    // Checked before the kinematics, which then gets exactly one value per joint.
    if (position.size() != arm.get_degrees_of_freedom()) return std::nullopt;
    // The joint position is also kept as the reference configuration, so the waypoint remembers
    // which arm posture produced the pose. Velocity and acceleration stay at the defaults of
    // `CartesianWaypoint`.
    return CartesianWaypoint(arm.calculate_tcp(position), position);
}

void to_json(nlohmann::json& j, CartesianWaypoint const& waypoint) {
    j = nlohmann::json{
        {"position", waypoint.position}, {"velocity", waypoint.velocity}, {"acceleration", waypoint.acceleration}};
    if (waypoint.reference_config) j["reference_config"] = *waypoint.reference_config;
}

void from_json(nlohmann::json const& j, CartesianWaypoint& waypoint) {
    // Must precede the assignments below, since the last of them settles `origin` whatever this
    // step read.
    Element::from_json(j, waypoint);
    auto const required = [&](char const* key) -> nlohmann::json const& {
        return require_key(j, key, "environment", "Cartesian waypoint");
    };
    waypoint.position = required("position").get<Frame>();
    waypoint.velocity = required("velocity").get<Frame>();
    waypoint.acceleration = required("acceleration").get<Frame>();
    // When the key is absent, a configuration already held by the waypoint is kept.
    if (j.contains("reference_config")) waypoint.reference_config = j.at("reference_config").get<std::vector<double>>();
    // Without an "origin" key the waypoint is placed at its own pose, which is why `position` has
    // to be read before this line. `to_json` above writes no "origin", so its output is read back
    // this way.
    waypoint.origin = j.contains("origin") ? j.at("origin").get<Frame>() : waypoint.position;
}

// The arm's entry for a waypoint lives here, beside the waypoint, so that the
// arm's own folder needs none of the targets.
std::optional<std::vector<double>> RobotArm::inverse_kinematics(CartesianWaypoint const& waypoint) {
    // Only the pose and the optional reference configuration are handed on; velocity and
    // acceleration play no part in the solution.
    return inverse_kinematics(waypoint.position, waypoint.reference_config);
}

}  // namespace velkor
