#include "motion_state.hpp"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/stl.h>
#include <nlohmann/json.hpp>

#include "state_items.hpp"
#include "velkor/convex.hpp"
#include "velkor/json_util.hpp"
#include "velkor/robots/robot.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor::python {

namespace {

using Section = std::optional<LinearSection>;

// LinearSection has no pickling of its own: its four fields travel as a tuple.
py::object section_state(Section const& section) {
    if (!section) return py::none();
    return py::make_tuple(section->offset, section->speed, static_cast<std::uint32_t>(section->approximation),
                          section->smooth_transition);
}

Section section_from_state(py::tuple const& fields) {
    LinearSection section;
    section.offset = state_item<Frame>(fields, 0);
    section.speed = state_item<double>(fields, 1);
    auto const approximation = state_item<std::uint32_t>(fields, 2);
    if (approximation != LinearSection::Never && approximation != LinearSection::Always) {
        throw std::runtime_error(
            "Item 2 of the pickled state of a linear section must be 0 (Never) or 1 (Always), "
            "not " +
            std::to_string(approximation) + ".");
    }
    section.approximation = static_cast<LinearSection::Approximation>(approximation);
    section.smooth_transition = state_item<bool>(fields, 3);
    return section;
}

// The pickled robot names the files it is read from (a custom robot's URDF
// file, a mesh of the project) by their absolute paths. Its description names
// them relative to the folder of the project that was loaded, which the
// process that loads the pickle need not know (another process, another
// working folder). A custom robot is read back from its URDF file: one built
// without a file has no description to load, so its motion is refused here
// rather than leaving a pickle that cannot be loaded.
void name_files_absolutely(nlohmann::json& description) {
    if (!description.is_object() && !description.is_array()) return;
    if (description.is_object() && description.value("model", nlohmann::json()) == "custom" &&
        !description.contains("file_path")) {
        throw py::type_error("cannot pickle a motion whose custom robot was not loaded from a URDF file");
    }
    for (auto item : description.items()) {
        auto& value = item.value();
        if (description.is_object() && item.key() == "file_path" && value.is_string()) {
            std::filesystem::path const path = value.get<std::string>();
            if (!path.empty() && path.is_relative()) {
                value = std::filesystem::absolute(Convex::base_path / path).lexically_normal().string();
            }
        } else {
            name_files_absolutely(value);
        }
    }
}

py::object robot_state(std::shared_ptr<Robot> const& robot) {
    if (!robot) return py::none();
    nlohmann::json form;
    {
        // The meshes name the files they were read from, not the same names
        // in the folder of a project loaded since.
        AbsoluteFileReferences const absolute;
        robot->to_json(form);
    }
    // An arm of a dual-arm robot keeps its base relative to the robot's body;
    // read back on its own it must stand where the body placed it.
    if (auto const arm = std::dynamic_pointer_cast<RobotArm const>(robot)) {
        form["base"] = form["origin"] = arm->get_link_frame(0);
    }
    name_files_absolutely(form);
    return py::str(form.dump());
}

std::shared_ptr<Robot> robot_from_state(std::string const& text) {
    return Robot::load_from_json(parse_json(text, "python", "the pickled robot of a motion"),
                                 std::filesystem::current_path());
}

// The ids of the robot's arms, in the robot's order. They are no part of the
// robot's JSON form, yet the collision world knows each arm by its id: an arm
// of a dual-arm robot read back with the default id would stand for the other
// arm of the robot.
std::vector<std::uint64_t> arm_ids(std::shared_ptr<Robot> const& robot) {
    std::vector<std::uint64_t> ids;
    if (!robot) return ids;
    for (auto arm = robot->get_next_arm(std::shared_ptr<RobotArm>()); arm; arm = robot->get_next_arm(arm)) {
        ids.push_back(arm->id);
    }
    return ids;
}

void set_arm_ids(std::shared_ptr<Robot> const& robot, std::vector<std::uint64_t> const& ids) {
    auto id = ids.begin();
    for (auto arm = robot->get_next_arm(std::shared_ptr<RobotArm>()); arm && id != ids.end();
         arm = robot->get_next_arm(arm)) {
        arm->id = *id++;
    }
}

// An absent option keeps the motion's default, so that states written before
// an option existed still load.
template <typename T>
void read_option(py::dict const& options, char const* key, T& field) {
    if (!options.contains(key)) return;
    py::object const value = options[key];
    try {
        field = py::cast<T>(value);
    } catch (py::cast_error const&) {
        throw std::runtime_error(std::string("The option '") + key + "' of the pickled motion cannot be read from a '" +
                                 py::cast<std::string>(value.get_type().attr("__name__")) + "'.");
    }
}

void read_section(py::dict const& options, char const* key, Section& section) {
    std::optional<py::tuple> fields;
    read_option(options, key, fields);
    section = fields ? section_from_state(*fields) : std::nullopt;
}

}  // namespace

py::tuple motion_state(Motion const& motion) {
    py::dict options;
    options["robot"] = robot_state(motion.robot);
    options["arm_ids"] = arm_ids(motion.robot);
    options["ignore_collisions"] = motion.ignore_collisions;
    options["waypoints"] = motion.waypoints;
    options["linear_retraction"] = section_state(motion.linear_retraction);
    options["linear_approach"] = section_state(motion.linear_approach);
    options["soft_collision_start"] = motion.soft_collision_start;
    options["soft_collision_goal"] = motion.soft_collision_goal;
    options["path_length_loss_weight"] = motion.path_length_loss_weight;
    options["orientation_loss_weight"] = motion.orientation_loss_weight;
    options["orientation_target"] = motion.orientation_target;
    options["cartesian_tcp_speed_cutoff"] = motion.cartesian_tcp_speed_cutoff;
    options["initial_waypoints"] = motion.initial_waypoints;
    return py::make_tuple(motion.name, motion.start, motion.goal, options);
}

// The restored robot is the motion's own; the robot it was once given lives
// in another scene or process, so planning takes the environment's robot (or
// arm) of the same name for the collision world.
Motion motion_from_state(py::tuple const& state) {
    Motion motion(state_item<std::string>(state, 0), nullptr, state_item<Point>(state, 1),
                  state_item<Point>(state, 2));
    if (state.size() < 4) return motion;
    py::object const item = state[3];
    if (!py::isinstance<py::dict>(item)) {
        throw std::runtime_error("Item 3 of the pickled state of a motion must be a 'dict' of its options, not a '" +
                                 py::cast<std::string>(item.get_type().attr("__name__")) + "'.");
    }
    auto const options = py::reinterpret_borrow<py::dict>(item);
    std::optional<std::string> robot;
    read_option(options, "robot", robot);
    if (robot) {
        motion.robot = robot_from_state(*robot);
        std::optional<std::vector<std::uint64_t>> ids;
        read_option(options, "arm_ids", ids);
        if (ids) set_arm_ids(motion.robot, *ids);
    }
    read_option(options, "ignore_collisions", motion.ignore_collisions);
    read_option(options, "waypoints", motion.waypoints);
    read_section(options, "linear_retraction", motion.linear_retraction);
    read_section(options, "linear_approach", motion.linear_approach);
    read_option(options, "soft_collision_start", motion.soft_collision_start);
    read_option(options, "soft_collision_goal", motion.soft_collision_goal);
    read_option(options, "path_length_loss_weight", motion.path_length_loss_weight);
    read_option(options, "orientation_loss_weight", motion.orientation_loss_weight);
    read_option(options, "orientation_target", motion.orientation_target);
    read_option(options, "cartesian_tcp_speed_cutoff", motion.cartesian_tcp_speed_cutoff);
    read_option(options, "initial_waypoints", motion.initial_waypoints);
    return motion;
}

Motion motion_copy(Motion const& motion) {
    Motion copy = motion;
    if (motion.robot) copy.robot = motion.robot->clone();
    return copy;
}

}  // namespace velkor::python
