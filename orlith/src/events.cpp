/*
 * Builds the actions that the live link can send, without touching the connection itself. An
 * action is a key plus a list of commands, each with an optional JSON value and an optional name.
 * The builders in Events write the JSON and hand it to Action::add(), which decides how many
 * commands result and whom they name, or to unnamed(), which makes exactly one command without a
 * name. The builders share no state, so their calls need no order.
 */
#include "velkor/orlith.hpp"

#include <utility>

#include "velkor/error.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor {

using json = nlohmann::json;

namespace {

// The builders write their value from these objects; without one there is
// nothing to write.
Robot const& required(std::shared_ptr<Robot> const& robot) {
    if (!robot) throw VelkorError("orlith", "No robot given.");
    return *robot;
}

Camera const& required(std::shared_ptr<Camera> const& camera) {
    if (!camera) throw VelkorError("orlith", "No camera given.");
    return *camera;
}

Orlith::Action unnamed(std::string key, json value) { return Orlith::Action(std::move(key), std::move(value)); }

}  // namespace

Orlith::Action::Action(std::string key) : key(std::move(key)) {}

// Starts with one command without a name; a later add() appends to it rather than replacing it.
Orlith::Action::Action(std::string key, json value) : key(std::move(key)) {
    commands.push_back({std::move(value), std::nullopt});
}

// Appends one command per arm when a robot is given, one named after the camera when only a camera
// is given, and one without a name when both are null. A robot whose get_next_arm() yields no arm
// adds nothing, so its action sends no message.
Orlith::Action& Orlith::Action::add(std::optional<json> const& value, std::shared_ptr<Robot> const& robot,
                                    std::shared_ptr<Camera> const& camera) {
    if (robot) {
        // A null arm asks for the first one, and a null result ends the walk.
        for (auto arm = robot->get_next_arm(std::shared_ptr<RobotArm>()); arm; arm = robot->get_next_arm(arm))
            commands.push_back({value, arm->name});
    } else if (camera) {
        commands.push_back({value, camera->name});
    } else {
        commands.push_back({value, std::nullopt});
    }
    return *this;
}

Orlith::Action Orlith::Events::set_joint_position(std::vector<double> const& joint_position,
                                                  std::shared_ptr<Robot> robot) {
    Action action("set-joint-position");
    // Only a dual_arm robot has its values split. Otherwise the whole vector goes, with its length
    // unchecked, into each command that add() makes.
    if (!robot || robot->model != "dual_arm") return action.add(json(joint_position), robot, nullptr);

    std::size_t const total = robot->get_degrees_of_freedom();
    // Too few values would make the slices below run past the end of the vector; surplus values
    // are ignored.
    if (joint_position.size() < total)
        throw VelkorError("orlith", "The joint position holds " + std::to_string(joint_position.size()) +
                                        " values, but the arms of '" + robot->name + "' have " +
                                        std::to_string(total) + ".");
    std::size_t offset = 0;
    for (auto arm = robot->get_next_arm(std::shared_ptr<RobotArm>()); arm; arm = robot->get_next_arm(arm)) {
        std::size_t const count = arm->get_degrees_of_freedom();
        // With two arms of 7 joints, the first takes values 0 to 6 and moves offset to 7, and the
        // second takes 7 to 13.
        auto const first = joint_position.begin() + static_cast<std::ptrdiff_t>(offset);
        action.add(json(std::vector<double>(first, first + static_cast<std::ptrdiff_t>(count))), arm, nullptr);
        offset += count;
    }
    return action;
}

// No obstacle still gives a value, JSON null, so the message keeps its "value" entry.
Orlith::Action Orlith::Events::set_item(std::optional<Obstacle> const& obstacle, std::shared_ptr<Robot> robot) {
    return Action("set-item").add(obstacle ? json(*obstacle) : json(nullptr), robot, nullptr);
}

// An empty name gives "material"; "red" gives "redMaterial".
Orlith::Action Orlith::Events::set_material(std::string const& material, std::shared_ptr<Robot> robot) {
    return Action("set-material").add(json(material.empty() ? "material" : material + "Material"), robot, nullptr);
}

Orlith::Action Orlith::Events::add_robot(std::shared_ptr<Robot> const& robot) {
    json value;
    required(robot).to_json(value);
    return unnamed("add-robot", std::move(value));
}

Orlith::Action Orlith::Events::add_obstacle(Obstacle const& obstacle) { return unnamed("add-obstacle", obstacle); }

Orlith::Action Orlith::Events::add_waypoint(Point const& point) { return unnamed("add-waypoint", point); }

Orlith::Action Orlith::Events::update_obstacle(Obstacle const& obstacle) {
    return unnamed("update-obstacle", obstacle);
}

Orlith::Action Orlith::Events::remove_obstacle(Obstacle const& obstacle) {
    return unnamed("remove-obstacle", obstacle.name);
}

Orlith::Action Orlith::Events::set_io_signal(std::string const& name, std::variant<int, float> value,
                                             std::shared_ptr<Robot> robot) {
    // An int stays a JSON integer and a float becomes a JSON floating-point number, so 1 is
    // written as 1 and 1.0f as 1.0.
    json number = std::visit(
        [](auto v) -> json {
            if constexpr (std::is_same_v<decltype(v), float>)
                return static_cast<double>(v);
            else
                return v;
        },
        value);
    return Action("set-io-signal").add(json{{"name", name}, {"value", std::move(number)}}, robot, nullptr);
}

Orlith::Action Orlith::Events::set_camera_image_encoded(std::string const& image, std::shared_ptr<Camera> camera) {
    return Action("set-camera-image").add(json(image), nullptr, camera);
}

Orlith::Action Orlith::Events::set_camera_depth_map(std::vector<std::vector<double>> const& depths, float x, float y,
                                                    std::shared_ptr<Camera> camera) {
    json value{{"depths", depths}, {"x", static_cast<double>(x)}, {"y", static_cast<double>(y)}};
    return Action("set-camera-depth-map").add(std::move(value), nullptr, camera);
}

Orlith::Action Orlith::Events::set_camera_point_cloud(std::vector<double> const& points,
                                                      std::shared_ptr<Camera> camera) {
    return Action("set-camera-point-cloud").add(json{{"points", points}}, nullptr, camera);
}

Orlith::Action Orlith::Events::add_camera(std::shared_ptr<Camera> camera) {
    return unnamed("add-camera", required(camera));
}

Orlith::Action Orlith::Events::update_camera(std::shared_ptr<Camera> camera) {
    // Checked before add(), which would take a null camera as a command without a name.
    json value = required(camera);
    return Action("update-camera").add(std::move(value), nullptr, camera);
}

Orlith::Action Orlith::Events::remove_camera(std::shared_ptr<Camera> camera) {
    json value{{"name", required(camera).name}};
    return Action("remove-camera").add(std::move(value), nullptr, camera);
}

}  // namespace velkor
