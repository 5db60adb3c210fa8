#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velkor/element.hpp"
#include "velkor/frame.hpp"

namespace velkor {

class RobotArm;
struct Waypoint;

// A target pose of the tool centre point, with its velocity and acceleration
// (identity frames stand for zero) and an optional joint position that
// inverse kinematics starts from when the waypoint is resolved.
struct CartesianWaypoint : Element {
    // Frames of two coinciding waypoints lie closer than this, in metres and radians.
    static constexpr double tolerance = 1e-4;

    Frame position = Frame::Identity();
    Frame velocity = Frame::Identity();
    Frame acceleration = Frame::Identity();
    std::optional<std::vector<double>> reference_config;

    CartesianWaypoint() = default;
    CartesianWaypoint(Frame const& position, std::optional<std::vector<double>> const& reference_config = std::nullopt);
    CartesianWaypoint(Frame const& position, Frame const& velocity,
                      std::optional<std::vector<double>> const& reference_config = std::nullopt);
    CartesianWaypoint(Frame const& position, Frame const& velocity, Frame const& acceleration,
                      std::optional<std::vector<double>> const& reference_config = std::nullopt);

    // Whether position, velocity and acceleration frames of the two lie closer
    // than `tolerance` (translation and angle each); the reference is ignored.
    bool is_within(CartesianWaypoint const& other) const;
    // Whether the TCP pose of the joint waypoint's position on `arm` coincides
    // with this waypoint at rest. A position that does not fit the arm never does.
    // Runs forward kinematics on the arm.
    bool is_within(Waypoint const& waypoint, std::shared_ptr<RobotArm> const& arm) const;
};

// The bare form: "position", "velocity", "acceleration" (required) and
// "reference_config" (written when set). Reading without "origin" makes the
// origin the position.
void to_json(nlohmann::json& j, CartesianWaypoint const& waypoint);
void from_json(nlohmann::json const& j, CartesianWaypoint& waypoint);

// The Cartesian waypoint at rest of the TCP pose that `position` gives on the
// arm, with `position` as its reference; empty when the position does not fit the arm.
std::optional<CartesianWaypoint> tcp_waypoint(std::vector<double> const& position, RobotArm& arm);

}  // namespace velkor
