#include "bindings.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "member_views.hpp"
#include "velkor/custom_robot/custom_robot.hpp"
#include "velkor/error.hpp"
#include "velkor/frame.hpp"
#include "velkor/robots/catalogue.hpp"
#include "velkor/robots/dual_arm.hpp"

namespace velkor::python {

namespace {

using robots::CustomRobot;
using robots::DualArm;
using Axis = std::array<double, 3>;

template <typename Model>
void bind_model(py::module_& robots, char const* name) {
    py::class_<Model, RobotArm, std::shared_ptr<Model>>(robots, name).def(py::init<>());
}

// A robot of two arms, with its arm class inside it.
template <typename Model>
void bind_dual_arm_model(py::module_& robots, char const* name) {
    py::class_<Model, DualArm, std::shared_ptr<Model>> model(robots, name, "");
    py::class_<typename Model::Arm, RobotArm, std::shared_ptr<typename Model::Arm>>(model, "Arm");
    model.def(py::init<>());
}

// A list whose length differs from the chain's would be read past its end by
// the kinematics, so the list properties of a custom robot take only lists
// of the length they have.
template <typename Value>
void replace_list(std::vector<Value>& field, std::vector<Value> const& values, char const* name) {
    if (values.size() != field.size()) {
        throw VelkorError("robot", std::string("The robot's ") + name + " holds " + std::to_string(field.size()) +
                                       " entries, but " + std::to_string(values.size()) + " were given.");
    }
    assign_member(field, values);
}

template <typename Value>
void def_list(py::class_<CustomRobot, RobotArm, std::shared_ptr<CustomRobot>>& custom, char const* name,
              std::vector<Value> CustomRobot::*member, char const* doc = nullptr) {
    custom.def_property(
        name, [member](CustomRobot const& self) { return self.*member; },
        [member, name](CustomRobot& self, std::vector<Value> const& values) {
            replace_list(self.*member, values, name);
        },
        doc);
}

// The frames read as views of the robot's frames; as the list keeps its
// length, they show what is assigned later.
void def_frame_list(py::class_<CustomRobot, RobotArm, std::shared_ptr<CustomRobot>>& custom, char const* name,
                    std::vector<Frame> CustomRobot::*member, char const* doc) {
    custom.def_property(
        name,
        [member](py::object const& self) { return member_view<CustomRobot>(self, self.cast<CustomRobot&>().*member); },
        [member, name](CustomRobot& self, std::vector<Frame> const& frames) {
            // Each frame places the links after it, as the base places all
            // of them: one that is no rigid transform distorts them (and
            // one that is no number puts them nowhere, free of everything).
            for (std::size_t k = 0; k < frames.size(); ++k) {
                require_rigid(frames[k], "robot",
                              std::string(name) + " entry " + std::to_string(k) + " of robot '" + self.name + "'");
            }
            replace_list(self.*member, frames, name);
        },
        doc);
}

// The maps index joints and configuration entries: an entry is such an
// index or -1 (none).
void def_index_map(py::class_<CustomRobot, RobotArm, std::shared_ptr<CustomRobot>>& custom, char const* name,
                   std::vector<std::int32_t> CustomRobot::*member, std::size_t CustomRobot::*bound) {
    custom.def_property(
        name, [member](CustomRobot const& self) { return self.*member; },
        [member, bound, name](CustomRobot& self, std::vector<std::int32_t> const& values) {
            for (std::int32_t const value : values) {
                if (value < -1 || (value >= 0 && static_cast<std::size_t>(value) >= self.*bound)) {
                    throw VelkorError("robot", std::string("The robot's ") + name + " holds the index " +
                                                   std::to_string(value) + ", but only -1 and 0 to " +
                                                   std::to_string(static_cast<long long>(self.*bound) - 1) +
                                                   " are indices.");
                }
            }
            replace_list(self.*member, values, name);
        });
}

std::vector<Axis> axes_of(CustomRobot const& robot) {
    std::vector<Axis> axes;
    for (auto const& axis : robot.joint_axes) axes.push_back({axis.x(), axis.y(), axis.z()});
    return axes;
}

// Axes are taken as directions, as the URDF reader takes them: of unit
// length (a longer one scaled the joint's turn into a distortion of the
// links); a joint that moves needs one (only a fixed joint's axis may be
// none), and one that is no number is refused (it put the links nowhere,
// free of everything).
void set_axes(CustomRobot& robot, std::vector<Axis> const& axes) {
    std::vector<Eigen::Vector3d> converted;
    for (std::size_t k = 0; k < axes.size(); ++k) {
        Eigen::Vector3d axis(axes[k][0], axes[k][1], axes[k][2]);
        std::string const entry = "The robot's joint_axes entry " + std::to_string(k);
        if (!axis.allFinite()) throw VelkorError("robot", entry + " is not finite.");
        double const length = axis.norm();
        bool const moves = k < robot.joint_types.size() && robot.joint_types[k] != CustomRobot::JointType::Fixed;
        if (!(length > 0.0) && moves) throw VelkorError("robot", entry + " has no direction, but its joint moves.");
        if (length > 0.0 && length != 1.0) axis /= length;
        converted.push_back(axis);
    }
    replace_list(robot.joint_axes, converted, "joint_axes");
}

// A robot that carried itself, directly or further down, would recurse
// without end in every call that walks its children.
void set_child(CustomRobot& robot, std::shared_ptr<RobotArm> const& child) {
    for (auto const* arm = child.get(); arm != nullptr;) {
        if (arm == &robot) throw VelkorError("robot", "A custom robot cannot carry itself as a child.");
        auto const* custom = dynamic_cast<CustomRobot const*>(arm);
        arm = custom ? custom->child.get() : nullptr;
    }
    robot.child = child;
}

void bind_dual_arm(py::module_& robots) {
    py::class_<DualArm, Robot, std::shared_ptr<DualArm>>(robots, "DualArm", "")
        .def(py::init<std::shared_ptr<RobotArm>, std::shared_ptr<RobotArm>>(), py::arg("left").none(false),
             py::arg("right").none(false))
        .def_readonly("left", &DualArm::left, "The left arm of the robot")
        .def_readonly("right", &DualArm::right, "The right arm of the robot");
}

void bind_catalogue(py::module_& robots) {
#define VELKOR_CATALOGUE_ARM(key, Class) bind_model<robots::Class>(robots, #Class);
#define VELKOR_CATALOGUE_DUAL_ARM(key, Class) bind_dual_arm_model<robots::Class>(robots, #Class);
#include "velkor/robots/catalogue_models.def"
}

void bind_custom_robot(py::module_& robots) {
    py::class_<CustomRobot, RobotArm, std::shared_ptr<CustomRobot>> custom(
        robots, "CustomRobot", "A custom robot arm that can be loaded from a URDF file");
    custom.def(py::init<std::size_t>(), py::arg("degrees_of_freedom"))
        .def(py::init<std::size_t, std::size_t>(), py::arg("degrees_of_freedom"), py::arg("number_joints"))
        .def_property("child", [](CustomRobot const& self) { return self.child; }, &set_child, "Possible child robot");
    def_frame_list(custom, "link_translations", &CustomRobot::link_translations,
                   "Where each joint sits on the link before it (the first on the base), one frame per joint in "
                   "the order of joint_types; the list holds one entry more, which is not read. A mounting offset "
                   "at the end of the chain is a fixed joint's.");
    custom.def_property("joint_axes", &axes_of, &set_axes);
    def_list(custom, "joint_types", &CustomRobot::joint_types);
    def_list(custom, "joint_names", &CustomRobot::joint_names);
    def_list(custom, "config_joint_names", &CustomRobot::config_joint_names,
             "The names of the joints corresponding to a joint configuration");
    def_index_map(custom, "map_dofs_to_joints", &CustomRobot::map_dofs_to_joints, &CustomRobot::number_joints);
    def_index_map(custom, "map_joints_to_dofs", &CustomRobot::map_joints_to_dofs, &CustomRobot::degrees_of_freedom);
    custom.def_static("load_from_urdf_file", &CustomRobot::load_from_urdf_file, py::arg("file"),
                      py::arg("base_link") = "base_link", py::arg("end_link") = "flange",
                      "Load the robot from a URDF file");

    py::enum_<CustomRobot::JointType>(custom, "JointType")
        .value("Revolute", CustomRobot::JointType::Revolute)
        .value("Continuous", CustomRobot::JointType::Continuous)
        .value("Prismatic", CustomRobot::JointType::Prismatic)
        .value("Fixed", CustomRobot::JointType::Fixed)
        .export_values();
}

}  // namespace

void bind_robots_submodule(py::module_& robots) {
    bind_dual_arm(robots);
    bind_catalogue(robots);
    bind_custom_robot(robots);
}

}  // namespace velkor::python
