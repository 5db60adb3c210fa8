// The JSON form of a custom robot: the serial arm's, plus where the robot was
// read from and the arm it carries.

#include <nlohmann/json.hpp>

#include "velkor/convex.hpp"
#include "velkor/custom_robot/custom_robot.hpp"

namespace velkor::robots {

namespace {

// Relative to the directory of the project being written, when there is one,
// by the rule of mesh file references.
std::string stored_path(std::filesystem::path const& file) {
    if (Convex::base_path.empty()) return std::filesystem::absolute(file).lexically_normal().string();
    return make_file_reference_path(file).string();
}

}  // namespace

void CustomRobot::to_json(nlohmann::json& j) const {
    RobotArm::to_json(j);
    if (urdf_source) {
        j["file_path"] = stored_path(urdf_source->file_path);
        j["base_link_name"] = urdf_source->base_link;
        j["end_link_names"] = std::vector<std::string>{urdf_source->end_link};
    }
    if (child) {
        nlohmann::json element;
        child->to_json(element);
        j["type"] = "linear_axis";
        j["children"] = nlohmann::json::array({element});
    }
}

void CustomRobot::from_json(nlohmann::json const& j) {
    RobotArm::from_json(j);
    if (!child || !j.is_object() || !j.contains("children")) return;
    auto const& children = j.at("children");
    if (children.is_array() && !children.empty()) child->from_json(children.at(0));
}

}  // namespace velkor::robots
