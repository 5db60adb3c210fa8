#include "bindings.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "member_views.hpp"
#include "velkor/error.hpp"
#include "velkor/robots/robot.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/targets/cartesian_waypoint.hpp"

namespace velkor::python {

namespace {

using Joints = std::vector<double>;
using Limit = Joints RobotArm::*;

// Every reader of a limit takes one value per degree of freedom for granted,
// so a list of another length is refused instead of stored. A value that is
// no number, or a rate limit of zero or below, leaves nothing to plan (and a
// motion of the robot would pickle but not load): refused as the robot JSON
// reader refuses it. A rate limit given to an arm without nominal limits of
// its kind (a custom robot built here) is its nominal one as well, which
// `set_speed` scales: else the speed factor would leave the arm at full speed.
// A position limit beyond the other, stored one leaves no position to plan
// (and the JSON reader refuses it): `bound` names that other limit, the
// maximum for a minimum (`upper` true) and the minimum for a maximum.
struct OtherLimit {
    Limit other = nullptr;
    bool upper = false;
    char const* words = "";
};

void def_limit(py::class_<RobotArm, Robot, std::shared_ptr<RobotArm>>& arm, char const* name, Limit limit,
               char const* what, char const* doc, bool rate, Limit nominal = nullptr, OtherLimit bound = {}) {
    arm.def_property(
        name, [limit](RobotArm const& self) { return self.*limit; },
        [limit, what, rate, nominal, bound](RobotArm& self, Joints const& values) {
            if (values.size() != self.degrees_of_freedom) {
                throw VelkorError("robot", std::string(what) + " has different degrees of freedom (" +
                                               std::to_string(values.size()) + ") than the robot (" +
                                               std::to_string(self.degrees_of_freedom) + ").");
            }
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (rate ? !(values[i] > 0.0) : std::isnan(values[i])) {
                    throw VelkorError("robot", std::string(what) + " [" + format_vector(values, 4) + "] must be " +
                                                   (rate ? "positive" : "a number") + " at every joint (joint " +
                                                   std::to_string(i + 1) + " is not).");
                }
            }
            if (bound.other && (self.*bound.other).size() == values.size()) {
                Joints const& other = self.*bound.other;
                for (std::size_t i = 0; i < values.size(); ++i) {
                    if (bound.upper ? values[i] > other[i] : values[i] < other[i]) {
                        throw VelkorError("robot", std::string(what) + " [" + format_vector(values, 4) + "] must be " +
                                                       bound.words + " [" + format_vector(other, 4) +
                                                       "] at every joint (joint " + std::to_string(i + 1) +
                                                       " is not).");
                    }
                }
            }
            self.*limit = values;
            if (nominal && (self.*nominal).size() != values.size()) self.*nominal = values;
        },
        doc);
}

// Each element is a view of the arm's obstacle. The setter assigns obstacle
// by obstacle and takes only as many as the arm has links, so that the views
// keep referring to the arm's obstacles and show what is assigned.
py::object link_obstacles_of(py::object const& self) {
    return member_view<RobotArm>(self, self.cast<RobotArm&>().link_obstacles);
}

void set_link_obstacles(RobotArm& arm, std::vector<Obstacle> const& obstacles) {
    if (obstacles.size() != arm.link_obstacles.size()) {
        throw VelkorError("robot", "The robot has " + std::to_string(arm.link_obstacles.size()) +
                                       " link obstacles, but " + std::to_string(obstacles.size()) + " were given.");
    }
    assign_member(arm.link_obstacles, obstacles);
}

// The optional obstacles read as None or as a view of the arm's obstacle;
// clearing one leaves an earlier view with its own copy of the obstacle.
using OptionalObstacle = std::optional<Obstacle> RobotArm::*;

void def_optional_obstacle(py::class_<RobotArm, Robot, std::shared_ptr<RobotArm>>& arm, char const* name,
                           OptionalObstacle member, char const* doc) {
    arm.def_property(
        name, [member](py::object const& self) { return member_view<RobotArm>(self, self.cast<RobotArm&>().*member); },
        [member](RobotArm& self, std::optional<Obstacle> const& obstacle) { assign_member(self.*member, obstacle); },
        doc);
}

// The frame an arm's base is mounted on: the body of a dual arm, the end
// link of a robot that carries it, the world (identity) for an arm alone.
// A new base keeps it: with the identity, an arm of a moved dual arm left
// its body (assigning it its own base moved its TCP by the body's offset).
Frame parent_of(Robot const& robot) {
    auto const* arm = dynamic_cast<RobotArm const*>(&robot);
    if (!arm) return Frame::Identity();
    return Frame(arm->get_link_frame(0) * arm->base.inverse());
}

}  // namespace

void bind_robot(py::module_& module) {
    py::class_<Robot, std::shared_ptr<Robot>>(module, "Robot", "")
        .def_readwrite("model", &Robot::model, "The model name of the robot")
        .def_readwrite("name", &Robot::name, "The name (id) of the robot arm")
        .def_readonly("id", &Robot::id)
        .def_property_readonly("control_rate", &Robot::get_control_rate)
        .def_property_readonly("min_position", &Robot::get_min_position)
        .def_property_readonly("max_position", &Robot::get_max_position)
        .def_property_readonly("max_velocity", &Robot::get_max_velocity)
        .def_property_readonly("max_acceleration", &Robot::get_max_acceleration)
        .def_property_readonly("max_jerk", &Robot::get_max_jerk)
        .def_property(
            "base", [](Robot const& self) { return self.base; },
            [](Robot& self, Frame const& base) { self.set_base(base, parent_of(self)); })
        .def("set_speed", &Robot::set_speed, py::arg("speed"))
        .def_static("from_model", &Robot::from_model, py::arg("model"))
        .def("__repr__", [](Robot const& self) { return "<velkor.Robot with name=" + self.name + ">"; });
}

void bind_robot_arm(py::module_& module) {
    py::class_<RobotArm, Robot, std::shared_ptr<RobotArm>> arm(module, "RobotArm", "");
    // The robot's count: a custom robot that carries an arm counts the
    // arm's joints too, as every joint vector of it does.
    arm.def_property_readonly("degrees_of_freedom", &RobotArm::get_degrees_of_freedom,
                              "The degrees of freedom (or number of axis) of the robot.")
        .def_readonly("number_joints", &RobotArm::number_joints)
        .def_readonly("default_position", &RobotArm::default_position,
                      "The default robot position - used for initializing the current robot\nposition.");
    def_limit(arm, "min_position", &RobotArm::min_position, "Minimum position",
              "Minimum position for each joint. [rad]", false, nullptr,
              {&RobotArm::max_position, true, "no higher than the maximum position"});
    def_limit(arm, "max_position", &RobotArm::max_position, "Maximum position",
              "Maximum position for each joint. [rad]", false, nullptr,
              {&RobotArm::min_position, false, "no lower than the minimum position"});
    def_limit(arm, "max_velocity", &RobotArm::max_velocity, "Maximum velocity",
              "Maximum absolute velocity for each joint. [rad/s]", true, &RobotArm::default_max_velocity);
    def_limit(arm, "max_acceleration", &RobotArm::max_acceleration, "Maximum acceleration",
              "Maximum absolute acceleration for each joint. [rad/s^2]", true, &RobotArm::default_max_acceleration);
    def_limit(arm, "max_jerk", &RobotArm::max_jerk, "Maximum jerk", "Maximum absolute jerk for each joint. [rad/s^3]",
              true, &RobotArm::default_max_jerk);
    arm.def_property("link_obstacles", &link_obstacles_of, &set_link_obstacles);
    def_optional_obstacle(arm, "end_effector_obstacle", &RobotArm::end_effector_obstacle,
                          "An (optional) obstacle attached to the robot\u2019s flange.");
    def_optional_obstacle(arm, "item_obstacle", &RobotArm::item_obstacle,
                          "An (optional) obstacle attached to the robot\u2019s TCP.");
    arm.def_property(
           "flange_to_tcp", [](RobotArm const& self) { return self.flange_to_tcp; },
           [](RobotArm& self, Frame const& frame) {
               // The tool turns every TCP frame: one that is no rigid transform
               // would make each of them a distorted frame.
               require_rigid(frame, "robot", "flange-to-TCP frame of robot '" + self.name + "'");
               self.flange_to_tcp = frame;
           })
        .def_property_readonly("tcp", &RobotArm::tcp_position, "")
        .def_property_readonly("tcp_position", &RobotArm::tcp_position, "")
        .def_property_readonly("tcp_velocity", &RobotArm::tcp_velocity, "")
        .def_property_readonly("tcp_acceleration", &RobotArm::tcp_acceleration, "")
        .def("set_speed", &RobotArm::set_speed, py::arg("speed"),
             "Sets the velocity, acceleration, and jerk limits to a factor [0, 1] of\n"
             "their respective default (maximum) values.")
        .def("calculate_tcp", &RobotArm::calculate_tcp, py::arg("joint_position"),
             "Calculates the forward_kinematics and returns the frame of the robot\u2019s\nTCP.")
        .def("calculate_tcp_speed", &RobotArm::calculate_tcp_speed, py::arg("joint_position"),
             py::arg("joint_velocity"), "Calculates the Cartesian speed (translation-only) of the TCP")
        .def("inverse_kinematics",
             py::overload_cast<CartesianWaypoint const&>(&RobotArm::inverse_kinematics), py::arg("waypoint"))
        .def("inverse_kinematics",
             py::overload_cast<Frame const&, std::optional<Joints> const&>(&RobotArm::inverse_kinematics),
             py::arg("tcp"), py::arg("reference_config") = py::none());
}

}  // namespace velkor::python
