// Creating robots by model key and from their JSON descriptions. This is the
// one place that maps the model keys of the catalogue to its classes: each
// catalogue model adds its row to `catalogue_arms` (or, for robots of more
// than one arm, to `catalogue_robots`).

#include <algorithm>
#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "velkor/convex.hpp"
#include "velkor/error.hpp"
#include "velkor/json_util.hpp"
#include "velkor/robots/robot.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/robots/catalogue.hpp"
#include "velkor/custom_robot/custom_robot.hpp"
#include "velkor/robots/dual_arm.hpp"

namespace velkor {

namespace {

template <class Model>
std::shared_ptr<RobotArm> make_arm() {
    return std::make_shared<Model>();
}

template <class Model>
std::shared_ptr<Robot> make_robot() {
    return std::make_shared<Model>();
}

using ArmCreator = std::function<std::shared_ptr<RobotArm>()>;
using RobotCreator = std::function<std::shared_ptr<Robot>()>;

// Serial arms of the catalogue, by model key; a row reads
//     {"abb_irb1200_5_90", make_arm<robots::ABBIRB1200590>},
std::map<std::string, ArmCreator> const& catalogue_arms() {
    static std::map<std::string, ArmCreator> const table{
        {"abb_irb1200_5_90", make_arm<robots::ABBIRB1200590>},
        {"franka_panda", make_arm<robots::FrankaPanda>},
        {"kuka_kr6_r700_sixx", make_arm<robots::KukaKR6R700sixx>},
        {"universal_ur5e", make_arm<robots::UniversalUR5e>},
        {"abb_irb1300_7_14", make_arm<robots::ABBIRB1300714>},
        {"abb_irb1600_6_12", make_arm<robots::ABBIRB1600612>},
        {"abb_irb4600_60_205", make_arm<robots::ABBIRB460060205>},
        {"abb_irb6700_150_320", make_arm<robots::ABBIRB6700150320>},
        {"fanuc_lr_10ia10", make_arm<robots::FanucLR10iA10>},
        {"fanuc_lrmate200id7l", make_arm<robots::FanucLRMate200iD7L>},
        {"fanuc_m_20ib25", make_arm<robots::FanucM20iB25>},
        {"fanuc_m_710ic45m", make_arm<robots::FanucM710iC45M>},
        {"kuka_kr70_r2100", make_arm<robots::KukaKR70R2100>},
        {"mecademic_meca500", make_arm<robots::MecademicMeca500>},
        {"yaskawa_gp12", make_arm<robots::YaskawaGP12>},
        {"yaskawa_gp50", make_arm<robots::YaskawaGP50>},
        {"yaskawa_hc20", make_arm<robots::YaskawaHC20>},
        {"universal_ur10", make_arm<robots::UniversalUR10>},
        {"universal_ur10e", make_arm<robots::UniversalUR10e>},
        {"universal_ur20", make_arm<robots::UniversalUR20>},
        {"yaskawa_hc10", make_arm<robots::YaskawaHC10>},
        {"ufactory_xarm7", make_arm<robots::UfactoryXArm7>},
        {"kinova_gen3_7dof", make_arm<robots::KinovaGen37DoF>},
        {"kuka_iiwa7", make_arm<robots::KukaIiwa7>},
        {"abb_yumi_irb14000_arm", make_arm<robots::ABBYuMiIRB14000::Arm>},
    };
    return table;
}

// Catalogue robots that are not a single arm, by model key; a row reads
//     {"abb_yumi_irb14000", make_robot<robots::ABBYuMiIRB14000>},
std::map<std::string, RobotCreator> const& catalogue_robots() {
    static std::map<std::string, RobotCreator> const table{
        {"abb_yumi_irb14000", make_robot<robots::ABBYuMiIRB14000>},
    };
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

std::shared_ptr<RobotArm> RobotArm::from_model(std::string const& model) {
    auto const& table = catalogue_arms();
    auto const it = table.find(model);
    if (it == table.end()) throw VelkorLoadProjectError("Unknown robot model '" + model + "'.");
    return it->second();
}

std::shared_ptr<Robot> Robot::from_model(std::string const& model) {
    auto const& table = catalogue_robots();
    auto const it = table.find(model);
    if (it != table.end()) return it->second();
    return RobotArm::from_model(model);
}

std::shared_ptr<Robot> Robot::load_from_json(nlohmann::json const& j, std::filesystem::path const& base_directory) {
    return create_robot(j, base_directory, 1);
}

}  // namespace velkor
