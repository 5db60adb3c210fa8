// Creating robots by model key and from their JSON descriptions. The
// catalogue fills the model-key table (`register_arm_model`,
// `register_robot_model`) while the library loads.

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "velkor/convex.hpp"
#include "velkor/custom_robot/custom_robot.hpp"
#include "velkor/error.hpp"
#include "velkor/json_util.hpp"
#include "velkor/robots/dual_arm.hpp"
#include "velkor/robots/model_registry.hpp"
#include "velkor/robots/robot.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor {

namespace {

// Serial arms by model key.
std::map<std::string, ArmModelMaker>& arm_models() {
    static std::map<std::string, ArmModelMaker> table;
    return table;
}

// Robots that are not a single arm, by model key.
std::map<std::string, RobotModelMaker>& robot_models() {
    static std::map<std::string, RobotModelMaker> table;
    return table;
}

std::string model_key(nlohmann::json const& j) {
    if (!j.is_object() || !j.contains("model")) return "unknown";
    auto const& model = j.at("model");
    if (!model.is_string()) throw VelkorLoadProjectError("The key 'model' of a robot description must be a string.");
    return model.get<std::string>();
}

// `depth` counts the JSON levels from the outermost description to `j`: a
// robot inside "children" lies two levels below its parent, and robots nest
// no deeper than any other JSON document the library reads (each level of a
// custom robot loads a URDF file).
std::shared_ptr<Robot> create_robot(nlohmann::json const& j, std::filesystem::path const& base_directory,
                                    std::size_t depth);

// An arm of a robot made of several: a catalogue arm or a custom robot.
std::shared_ptr<RobotArm> create_arm(nlohmann::json const& j, std::filesystem::path const& base_directory,
                                     std::size_t depth) {
    std::string const key = model_key(j);
    if (key == "custom") return std::static_pointer_cast<RobotArm>(create_robot(j, base_directory, depth));
    return RobotArm::from_model(key);
}

std::shared_ptr<robots::CustomRobot> create_custom(nlohmann::json const& j, std::filesystem::path const& base_directory,
                                                   std::size_t depth) {
    auto const string_or = [&](char const* key, std::string fallback) {
        if (!j.contains(key)) return fallback;
        if (!j.at(key).is_string()) {
            throw VelkorLoadProjectError("The key '" + std::string(key) + "' of a custom robot must be a string.");
        }
        return j.at(key).get<std::string>();
    };
    if (!j.contains("file_path")) throw VelkorLoadProjectError("The custom robot description has no 'file_path'.");
    std::filesystem::path const file = base_directory / string_or("file_path", "");
    std::string const base_link = string_or("base_link_name", "base_link");

    std::vector<std::string> end_links{"flange"};
    if (j.contains("end_link_names")) {
        auto const& names = j.at("end_link_names");
        bool const ok = names.is_array() && std::all_of(names.begin(), names.end(),
                                                        [](auto const& n) { return n.is_string(); });
        if (!ok) throw VelkorLoadProjectError("The key 'end_link_names' of a custom robot must be an array of strings.");
        end_links = names.get<std::vector<std::string>>();
    }
    if (end_links.empty()) throw VelkorLoadProjectError("End link names for custom robot are empty.");

    auto robot = robots::CustomRobot::load_from_urdf_file(file, base_link, end_links.front());

    if (j.contains("children") && string_or("type", "") == "linear_axis") {
        auto const& children = j.at("children");
        if (!children.is_array()) throw VelkorLoadProjectError("The key 'children' of a custom robot must be an array.");
        if (!children.empty()) robot->child = create_arm(children.at(0), base_directory, depth + 2);
    }
    return robot;
}

std::shared_ptr<Robot> create_robot(nlohmann::json const& j, std::filesystem::path const& base_directory,
                                    std::size_t depth) {
    if (!j.is_object()) throw VelkorLoadProjectError("A robot description must be a JSON object.");
    if (depth > json_depth_limit) {
        throw VelkorLoadProjectError("The robot description is nested deeper than the limit of " +
                                     std::to_string(json_depth_limit) + " levels.");
    }
    std::string const key = model_key(j);

    std::shared_ptr<Robot> robot;
    if (key == "dual_arm") {
        auto const children = j.find("children");
        if (children == j.end() || !children->is_array() || children->size() != 2) {
            throw VelkorLoadProjectError("The dual arm robot does not have two child robots.");
        }
        robot = std::make_shared<robots::DualArm>(create_arm(children->at(0), base_directory, depth + 2),
                                                  create_arm(children->at(1), base_directory, depth + 2));
    } else if (key == "custom") {
        robot = create_custom(j, base_directory, depth);
    } else {
        robot = Robot::from_model(key);
    }
    // Every key of the description applies on top of the model's defaults;
    // robots of several arms hand their children's keys to the arms. A key
    // that the robot's reader refuses (of the wrong type, size or value) makes
    // a description that cannot be loaded, like an unknown model; errors of
    // the obstacle and mesh readers pass unchanged.
    try {
        robot->from_json(j);
    } catch (VelkorLoadProjectError const&) {
        throw;
    } catch (VelkorError const& error) {
        if (error.category != "robot") throw;
        throw VelkorLoadProjectError(error.message);
    }
    return robot;
}

}  // namespace

void register_arm_model(std::string const& key, ArmModelMaker make) { arm_models().emplace(key, make); }

void register_robot_model(std::string const& key, RobotModelMaker make) { robot_models().emplace(key, make); }

std::shared_ptr<RobotArm> RobotArm::from_model(std::string const& model) {
    auto const& table = arm_models();
    auto const it = table.find(model);
    if (it == table.end()) throw VelkorLoadProjectError("Unknown robot model '" + model + "'.");
    return it->second();
}

std::shared_ptr<Robot> Robot::from_model(std::string const& model) {
    auto const& table = robot_models();
    auto const it = table.find(model);
    if (it != table.end()) return it->second();
    return RobotArm::from_model(model);
}

std::shared_ptr<Robot> Robot::load_from_json(nlohmann::json const& j, std::filesystem::path const& base_directory) {
    return create_robot(j, base_directory, 1);
}

}  // namespace velkor
