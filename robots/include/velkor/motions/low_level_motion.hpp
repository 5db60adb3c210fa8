#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velkor/robots/robot.hpp"
#include "velkor/targets/waypoint.hpp"

namespace velkor {

// A request for one jerk-limited trajectory through many joint positions,
// without collision checking. The enumerations carry the trajectory
// generator's own numbers.
struct LowLevelMotion {
    enum ControlInterface : std::uint32_t {
        Position = 0,
        Velocity = 1,
    };
    enum Synchronization : std::uint32_t {
        Phase = 0,
        Time = 1,
        TimeIfNecessary = 2,
        None = 3,
    };
    enum DurationDiscretization : std::uint32_t {
        Continuous = 0,
        Discrete = 1,
    };

    std::string name;
    // A copy of the robot taken at construction: what the JSON form writes.
    std::shared_ptr<Robot> robot;
    // The robot object passed in, shared with its owner.
    std::shared_ptr<Robot> shared_robot;
    Waypoint start = Waypoint(0);
    Waypoint goal = Waypoint(0);
    // Passed through exactly when there are few; longer lists are thinned out first.
    std::vector<std::vector<double>> intermediate_positions;
    std::optional<double> minimum_duration;  // [s]
    ControlInterface control_interface = Position;
    Synchronization synchronization = Phase;
    DurationDiscretization duration_discretization = Continuous;

    LowLevelMotion() = default;
    explicit LowLevelMotion(std::string const& name, std::shared_ptr<Robot> robot = nullptr);
};

// The enumerations' words ("position", "velocity"; "phase", "time",
// "time_if_necessary", "none"; "continuous", "discrete"). Any other value,
// written or read, is a VelkorError naming the key and the value.
void to_json(nlohmann::json& j, LowLevelMotion::ControlInterface const& value);
void from_json(nlohmann::json const& j, LowLevelMotion::ControlInterface& value);
void to_json(nlohmann::json& j, LowLevelMotion::Synchronization const& value);
void from_json(nlohmann::json const& j, LowLevelMotion::Synchronization& value);
void to_json(nlohmann::json& j, LowLevelMotion::DurationDiscretization const& value);
void from_json(nlohmann::json const& j, LowLevelMotion::DurationDiscretization& value);

// "type" "low-level", "name", "robot" when set, "start" and "goal" in the
// bare waypoint form, "intermediate_positions", "minimum_duration" when set
// and the three enumerations. Reading needs "name", "start", "goal" and
// "intermediate_positions", sets each absent enumeration to its first value
// and restores no robot.
void to_json(nlohmann::json& j, LowLevelMotion const& motion);
void from_json(nlohmann::json const& j, LowLevelMotion& motion);

}  // namespace velkor
