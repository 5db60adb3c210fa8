/*
 * Builds and compares linear motions and converts them to and from JSON. The object carries the
 * type word "linear", by which motions::from_json picks this kind; a robot is written when one is
 * set, but reading leaves the robot members alone.
 */
#include "velkor/motions/linear_motion.hpp"

#include <nlohmann/json.hpp>

#include "velkor/json_util.hpp"
#include "velkor/targets/point_impl.hpp"

namespace velkor {

using nlohmann::json;

LinearMotion::LinearMotion(std::string const& name, std::shared_ptr<Robot> robot, ExactPoint const& start,
                           ExactPoint const& goal)
    : name(name), start(start), goal(goal) {
    if (robot) {
        // Cloning comes before the move, because the move empties the parameter: robot holds the
        // clone, shared_robot the caller's own handle.
        this->robot = robot->clone();
        shared_robot = std::move(robot);
    }
}

bool LinearMotion::operator!=(LinearMotion const& other) const {
    return name != other.name || !PointImpl::is_equal(start, other.start) || !PointImpl::is_equal(goal, other.goal);
}

void to_json(json& j, LinearMotion const& motion) {
    j = json{{"type", "linear"},
             {"name", motion.name},
             {"start", motion.start},
             {"goal", motion.goal},
             {"ignore_collisions", motion.ignore_collisions}};
    // Has to follow the assignment above, which replaces the whole of j.
    if (motion.robot) motion.robot->to_json(j["robot"]);
}

void from_json(json const& j, LinearMotion& motion) {
    motion.name = require_key(j, "name", "planner", "linear motion").get<std::string>();
    std::string const what = "linear motion '" + motion.name + "'";
    ExactPoint start;
    from_json(require_key(j, "start", "planner", what), start);
    motion.start = std::move(start);
    ExactPoint goal;
    from_json(require_key(j, "goal", "planner", what), goal);
    motion.goal = std::move(goal);
    // Without the key, the member keeps the value it had before the call.
    if (j.contains("ignore_collisions")) motion.ignore_collisions = j.at("ignore_collisions").get<bool>();
}

}  // namespace velkor
