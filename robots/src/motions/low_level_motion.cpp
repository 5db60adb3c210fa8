/*
 * Converts low-level motions and their three enumerations to and from JSON, and ties a new motion
 * to its robot. Each enumeration has one word table behind its to_json and from_json overloads,
 * and nlohmann picks those overloads when a whole motion is converted. The robot is written when
 * set, but reading does not touch it.
 */
#include "velkor/motions/low_level_motion.hpp"

#include <nlohmann/json.hpp>

#include "enum_words.hpp"
#include "velkor/json_util.hpp"

namespace velkor {

namespace {

using nlohmann::json;
using Low = LowLevelMotion;

// The table is built on the first call and serves both writing and reading, so the two directions
// cannot drift apart.
detail::EnumWords<Low::ControlInterface, 2> const& control_interface_words() {
    static detail::EnumWords<Low::ControlInterface, 2> const words{
        "control_interface", "low-level motion", {{{Low::Position, "position"}, {Low::Velocity, "velocity"}}}};
    return words;
}

detail::EnumWords<Low::Synchronization, 4> const& synchronization_words() {
    // Words are compared exactly, so "Time" is refused although "time" is known. A new value needs
    // its pair here and a higher count, or writing it throws.
    static detail::EnumWords<Low::Synchronization, 4> const words{
        "synchronization", "low-level motion",
        {{{Low::Phase, "phase"}, {Low::Time, "time"}, {Low::TimeIfNecessary, "time_if_necessary"},
          {Low::None, "none"}}}};
    return words;
}

detail::EnumWords<Low::DurationDiscretization, 2> const& duration_discretization_words() {
    static detail::EnumWords<Low::DurationDiscretization, 2> const words{
        "duration_discretization", "low-level motion", {{{Low::Continuous, "continuous"}, {Low::Discrete, "discrete"}}}};
    return words;
}

}  // namespace

LowLevelMotion::LowLevelMotion(std::string const& name, std::shared_ptr<Robot> robot) : name(name) {
    if (robot) {
        // Clone first, then move: the move leaves the parameter empty. A null robot leaves both
        // members at their defaults.
        this->robot = robot->clone();
        shared_robot = std::move(robot);
    }
}

void to_json(json& j, LowLevelMotion::ControlInterface const& value) { control_interface_words().write(j, value); }
void from_json(json const& j, LowLevelMotion::ControlInterface& value) { control_interface_words().read(j, value); }
void to_json(json& j, LowLevelMotion::Synchronization const& value) { synchronization_words().write(j, value); }
void from_json(json const& j, LowLevelMotion::Synchronization& value) { synchronization_words().read(j, value); }
void to_json(json& j, LowLevelMotion::DurationDiscretization const& value) {
    duration_discretization_words().write(j, value);
}
void from_json(json const& j, LowLevelMotion::DurationDiscretization& value) {
    duration_discretization_words().read(j, value);
}

void to_json(json& j, LowLevelMotion const& motion) {
    j = json{{"type", "low-level"},
             {"name", motion.name},
             {"start", motion.start},
             {"goal", motion.goal},
             {"intermediate_positions", motion.intermediate_positions},
             {"control_interface", motion.control_interface},
             {"synchronization", motion.synchronization},
             {"duration_discretization", motion.duration_discretization}};
    if (motion.robot) motion.robot->to_json(j["robot"]);
    // An unset duration is left out rather than written as null, which from_json could not read as
    // a number.
    if (motion.minimum_duration) j["minimum_duration"] = *motion.minimum_duration;
}

void from_json(json const& j, LowLevelMotion& motion) {
    motion.name = require_key(j, "name", "planner", "low-level motion").get<std::string>();
    std::string const what = "low-level motion '" + motion.name + "'";
    // Reading into a local keeps motion.start intact if the conversion throws; the name has
    // already been replaced by then.
    Waypoint start(0);
    from_json(require_key(j, "start", "planner", what), start);
    motion.start = std::move(start);
    Waypoint goal(0);
    from_json(require_key(j, "goal", "planner", what), goal);
    motion.goal = std::move(goal);
    motion.intermediate_positions =
        require_key(j, "intermediate_positions", "planner", what).get<std::vector<std::vector<double>>>();
    if (j.contains("minimum_duration")) motion.minimum_duration = j.at("minimum_duration").get<double>();
    // A missing key falls back to a default word that goes through the same table as a given one.
    // Without "synchronization" the motion ends up with Phase, whatever it held before, whereas an
    // absent "minimum_duration" keeps the old value.
    motion.control_interface = j.value("control_interface", json("position")).get<LowLevelMotion::ControlInterface>();
    motion.synchronization = j.value("synchronization", json("phase")).get<LowLevelMotion::Synchronization>();
    motion.duration_discretization =
        j.value("duration_discretization", json("continuous")).get<LowLevelMotion::DurationDiscretization>();
}

}  // namespace velkor
