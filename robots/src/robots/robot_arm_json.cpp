// The JSON form of a serial arm.

#include <nlohmann/json.hpp>

#include "robot_json_reader.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor {

void RobotArm::to_json(nlohmann::json& j) const {
    j["class"] = "robot";
    j["degrees_of_freedom"] = degrees_of_freedom;
    j["model"] = model;
    j["name"] = name;
    j["joint_position"] = joint_position;
    j["min_position"] = min_position;
    j["max_position"] = max_position;
    j["max_velocity"] = max_velocity;
    j["max_acceleration"] = max_acceleration;
    j["max_jerk"] = max_jerk;
    j["base"] = base;
    j["origin"] = base;
    j["flange_to_tcp"] = flange_to_tcp;
    if (end_effector_obstacle) j["end_effector_obstacle"] = *end_effector_obstacle;
    if (item_obstacle) j["item_obstacle"] = *item_obstacle;
}

void RobotArm::from_json(nlohmann::json const& j) {
    if (!j.is_object()) return;
    {
        robot_json::Reader const identity(j, "robot '" + name + "'");
        if (identity.has("model")) model = identity.string("model");
        if (identity.has("name")) name = identity.string("name");
    }
    robot_json::Reader const read(j, "robot '" + name + "'");

    std::size_t const dof = degrees_of_freedom;
    for (auto const& [key, field] : {std::pair{"min_position", &min_position}, std::pair{"max_position", &max_position},
                                     std::pair{"max_velocity", &max_velocity},
                                     std::pair{"max_acceleration", &max_acceleration}, std::pair{"max_jerk", &max_jerk}}) {
        if (read.has(key)) *field = read.numbers(key, dof);
    }
    // Position limits the wrong way round (or a new limit beyond the other,
    // stored one) leave no position to plan: refused here rather than by
    // empty plans and inverse kinematics without an answer.
    if (read.has("min_position") || read.has("max_position")) {
        for (std::size_t i = 0; i < dof; ++i) {
            if (min_position[i] > max_position[i]) {
                std::string const joint = " at every joint (joint " + std::to_string(i + 1) + " is not)";
                if (read.has("min_position")) read.fail("min_position", "no higher than 'max_position'" + joint);
                read.fail("max_position", "no lower than 'min_position'" + joint);
            }
        }
    }
    // A rate limit of zero or below leaves nothing to plan: refused here
    // rather than by an empty plan.
    for (auto const& [key, field] : {std::pair{"max_velocity", &max_velocity},
                                     std::pair{"max_acceleration", &max_acceleration},
                                     std::pair{"max_jerk", &max_jerk}}) {
        if (read.has(key)) read.require_positive(key, *field);
    }

    if (read.has("origin")) {
        set_base(read.frame("origin"), Frame::Identity());
    } else if (read.has("base")) {
        set_base(read.frame("base"), Frame::Identity());
    }
    if (read.has("flange_to_tcp")) flange_to_tcp = read.frame("flange_to_tcp");
    if (read.has("end_effector_obstacle")) end_effector_obstacle = read.obstacle("end_effector_obstacle");
    if (read.has("item_obstacle")) item_obstacle = read.obstacle("item_obstacle");
    if (read.has("joint_position")) joint_position = read.numbers("joint_position", dof);
}

}  // namespace velkor
