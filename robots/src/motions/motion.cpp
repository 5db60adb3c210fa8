/*
 * Builds joint motions, compares them, checks concrete waypoints against their start and goal, and
 * converts them to and from JSON. Point comparisons are left to PointImpl, since a start or goal
 * can take several forms. In JSON, name, start and goal are required; the other keys that
 * from_json reads are optional and leave their member unchanged when absent, so the result also
 * depends on the motion passed in.
 */
#include "velkor/motions/motion.hpp"

#include <nlohmann/json.hpp>

#include "velkor/error.hpp"
#include "velkor/json_util.hpp"
#include "velkor/targets/point_impl.hpp"

namespace velkor {

using nlohmann::json;

Motion::Motion(std::string const& name, std::shared_ptr<Robot> robot, Point const& start, Point const& goal)
    : name(name), start(start), goal(goal) {
    if (robot) {
        // The motion holds a clone and also keeps the caller's handle in shared_robot; the clone
        // must be taken before the move empties the parameter.
        this->robot = robot->clone();
        shared_robot = std::move(robot);
    }
}

// The parameters hide the members of the same name: the check uses the robot passed in, not the
// motion's own. Both ends must match, and the goal is not looked at once the start has failed.
bool Motion::is_within(std::shared_ptr<Robot> const& robot, Waypoint const& start, Waypoint const& goal) const {
    return PointImpl::is_config_within(robot, this->start, ExactPoint(start)) &&
           PointImpl::is_config_within(robot, this->goal, ExactPoint(goal));
}

bool Motion::operator!=(Motion const& other) const {
    // Points are compared by PointImpl with a tolerance, the two loss weights exactly.
    return name != other.name || !PointImpl::is_equal(start, other.start) ||
           !PointImpl::is_equal(goal, other.goal) || soft_collision_start != other.soft_collision_start ||
           linear_retraction.has_value() != other.linear_retraction.has_value() ||
           linear_approach.has_value() != other.linear_approach.has_value() ||
           soft_collision_goal != other.soft_collision_goal ||
           path_length_loss_weight != other.path_length_loss_weight ||
           orientation_loss_weight != other.orientation_loss_weight;
}

void to_json(json& j, Motion const& motion) {
    j = json{{"type", "joint"},
             {"name", motion.name},
             {"start", motion.start},
             {"goal", motion.goal},
             {"ignore_collisions", motion.ignore_collisions},
             {"soft_collision_start", motion.soft_collision_start},
             {"soft_collision_goal", motion.soft_collision_goal},
             {"path_length_loss_weight", motion.path_length_loss_weight},
             {"orientation_loss_weight", motion.orientation_loss_weight},
             {"orientation_target", motion.orientation_target}};
    if (motion.robot) motion.robot->to_json(j["robot"]);
    // An empty list is left out here, while initial_waypoints below is optional and is written
    // even when it is set but empty, so that state survives a round trip.
    if (!motion.waypoints.empty()) j["waypoints"] = motion.waypoints;
    if (motion.linear_retraction) j["linear_retraction"] = *motion.linear_retraction;
    if (motion.linear_approach) j["linear_approach"] = *motion.linear_approach;
    if (motion.cartesian_tcp_speed_cutoff) j["cartesian_tcp_speed_cutoff"] = *motion.cartesian_tcp_speed_cutoff;
    if (motion.initial_waypoints) j["initial_waypoints"] = *motion.initial_waypoints;
}

void from_json(json const& j, Motion& motion) {
    motion.name = require_key(j, "name", "planner", "motion").get<std::string>();
    // Needs the name, which is why the name is read before the other keys.
    std::string const what = "motion '" + motion.name + "'";
    Point start;
    from_json(require_key(j, "start", "planner", what), start);
    motion.start = std::move(start);
    Point goal;
    from_json(require_key(j, "goal", "planner", what), goal);
    motion.goal = std::move(goal);
    if (j.contains("ignore_collisions")) motion.ignore_collisions = j.at("ignore_collisions").get<bool>();
    if (j.contains("waypoints")) motion.waypoints = j.at("waypoints").get<std::vector<ExactPoint>>();
    // Reads into a fresh section, so optional keys missing from the JSON take the defaults of
    // LinearSection, not the values of a section already in the motion. The target is assigned
    // only once reading has succeeded.
    auto const read_section = [&](char const* key, std::optional<LinearSection>& section) {
        if (!j.contains(key)) return;
        LinearSection read;
        from_json(j.at(key), read);
        section = read;
    };
    read_section("linear_retraction", motion.linear_retraction);
    read_section("linear_approach", motion.linear_approach);
    if (j.contains("soft_collision_start")) motion.soft_collision_start = j.at("soft_collision_start").get<bool>();
    if (j.contains("soft_collision_goal")) motion.soft_collision_goal = j.at("soft_collision_goal").get<bool>();
    if (j.contains("path_length_loss_weight")) {
        motion.path_length_loss_weight = j.at("path_length_loss_weight").get<double>();
    }
    if (j.contains("orientation_loss_weight")) {
        motion.orientation_loss_weight = j.at("orientation_loss_weight").get<double>();
    }
    if (j.contains("orientation_target")) {
        auto const& target = j.at("orientation_target");
        // The array test comes first because size() of an object counts its members. [0, 1] is
        // refused; [0, 0, 1, 5] is accepted and its fourth value ignored.
        if (!target.is_array() || target.size() < 3) {
            throw VelkorError("planner", "The key 'orientation_target' of " + what + " needs three numbers.");
        }
        for (std::size_t i = 0; i < 3; ++i) motion.orientation_target[i] = target[i].get<double>();
    }
    if (j.contains("cartesian_tcp_speed_cutoff")) {
        motion.cartesian_tcp_speed_cutoff = j.at("cartesian_tcp_speed_cutoff").get<double>();
    }
    if (j.contains("initial_waypoints")) {
        motion.initial_waypoints = j.at("initial_waypoints").get<std::vector<ExactPoint>>();
    }
}

}  // namespace velkor
