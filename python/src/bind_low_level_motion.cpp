/*
 * Exposes the request for a low-level motion to Python. The class object is made first, then its
 * three enumerations are nested in it, and last come the constructors and the members that read
 * and write the C++ fields directly. The robot is set on construction and is read-only afterwards,
 * while the other members can be changed at any time.
 */
#include "bindings.hpp"

#include <memory>
#include <string>

#include <pybind11/stl.h>

#include "velkor/motions/low_level_motion.hpp"

namespace velkor::python {

// The enumerations come right after the class object so that the members'
// signatures name them; their values are attributes of LowLevelMotion too.
void bind_low_level_motion(py::module_& module) {
    using Motion = LowLevelMotion;
    using RobotPointer = std::shared_ptr<Robot>;
    // With a shared_ptr as holder, C++ code that takes the motion by shared_ptr can keep it alive
    // after Python has let go.
    py::class_<Motion, std::shared_ptr<Motion>> motion(
        module, "LowLevelMotion",
        "Represents a request for a low-level motion. While low level motions\nare not checked for collisions, they "
        "are much faster to compute and\nallow for more flexible constraints such as a minimum duration\nparameter.");
    // These enumerations keep pybind11's own comparison, by which an unscoped enumeration equals
    // its integer; values of two different enumerations with the same number therefore compare
    // equal.
    py::enum_<Motion::ControlInterface>(motion, "ControlInterface")
        .value("Position", Motion::Position)
        .value("Velocity", Motion::Velocity)
        .export_values();
    // None is a keyword in Python, so the value of that name is reached with
    // getattr(LowLevelMotion.Synchronization, "None").
    py::enum_<Motion::Synchronization>(motion, "Synchronization")
        .value("Phase", Motion::Phase)
        .value("Time", Motion::Time)
        .value("TimeIfNecessary", Motion::TimeIfNecessary)
        .value("None", Motion::None)
        .export_values();
    // The exported names of the three enumerations land in one class, so a new value must not
    // reuse a name: the later export would replace the earlier attribute.
    py::enum_<Motion::DurationDiscretization>(motion, "DurationDiscretization")
        .value("Continuous", Motion::Continuous)
        .value("Discrete", Motion::Discrete)
        .export_values();

    // A single positional argument is tried as a robot first and then as a name; a string is no
    // robot, so it reaches the second form.
    motion.def(py::init<>())
        .def(py::init([](RobotPointer const& robot) { return Motion(std::string(), robot); }), py::arg("robot"))
        .def(py::init([](std::string const& name) { return Motion(name); }), py::arg("name"))
        .def(py::init<std::string const&, RobotPointer>(), py::arg("name"), py::arg("robot"))
        .def_readwrite("name", &Motion::name, "The unique name of the motion.")
        .def_readonly("robot", &Motion::robot,
                      "The robot for the motion (e.g. defines the kinematics and the joint\nlimits).")
        .def_readwrite("start", &Motion::start, "Start waypoint of the motion.")
        .def_readwrite("goal", &Motion::goal, "Goal waypoint of the motion.")
        .def_readwrite("intermediate_positions", &Motion::intermediate_positions,
                       "List of intermediate positions. For a small number of waypoints (less\nthan 16), the "
                       "trajectory goes exactly through the intermediate\nwaypoints. For a larger number of "
                       "waypoints, first a filtering\nalgorithm is used to keep the resulting trajectory close to "
                       "the\noriginal waypoints.")
        .def_readwrite("minimum_duration", &Motion::minimum_duration, "A minimum duration of the motion.")
        .def_readwrite("control_interface", &Motion::control_interface, "The control interface for the motion.")
        .def_readwrite("synchronization", &Motion::synchronization, "The synchronization strategy for the motion.")
        .def_readwrite("duration_discretization", &Motion::duration_discretization,
                       "The duration discretization strategy for the motion.");
}

}  // namespace velkor::python
