/*
 * Exposes the Cartesian path classes and the motion that follows one of them. The concrete paths
 * derive from PathType in Python as in C++, so each can be passed wherever a PathType is expected,
 * above all to PathFollowingMotion. Small templates bind what the paths have in common:
 * calculate_path and, for paths made of a list of frames, the property for that list. Paths and
 * motions are held by shared pointers, so a path read from a motion is the object the motion uses.
 */
#include "bindings.hpp"

#include <memory>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "arbitrary_path.hpp"
#include "member_views.hpp"
#include "velkor/motions/blended_path.hpp"
#include "velkor/motions/circular_path.hpp"
#include "velkor/motions/linear_path.hpp"
#include "velkor/motions/path_following_motion.hpp"
#include "velkor/robots/robot.hpp"

namespace velkor::python {

namespace {

using Frames = std::vector<Frame>;
using PathPointer = std::shared_ptr<PathType>;
using RobotPointer = std::shared_ptr<Robot>;

// Shared by the linear, circular and blended paths; ArbitraryPath passes its own text, as it
// doesn't sample by velocity.
char const* const calculate_path_doc = "Calculate the path waypoints given a velocity and time step.";
char const* const keep_orientation_doc = "Whether to maintain the tool-to-surface orientation.";

// Names PathType as the base and a shared pointer as the holder. pybind11 requires a derived class
// to use the same kind of holder as its base, so all paths go through this alias.
template <typename Path>
using PathClass = py::class_<Path, PathType, std::shared_ptr<Path>>;

// Frame lists read as new lists of views of the path's frames.
template <typename Path>
void def_frames(PathClass<Path>& path, char const* name, Frames Path::*member, char const* doc) {
    // Both lambdas capture the member pointer by value, since they live on in the Python class
    // after def_frames has returned. The getter takes self as a Python object because member_view
    // needs that object as well as the member. The member must be declared in Path itself: a
    // pointer to an inherited one has the base's type, and Path could not be deduced.
    path.def_property(
        name, [member](py::object const& self) { return member_view<Path>(self, self.cast<Path&>().*member); },
        [member](Path& self, Frames const& frames) { assign_member(self.*member, frames); }, doc);
}

template <typename Path>
void def_calculate_path(PathClass<Path>& path, char const* doc) {
    // Gives the class its own calculate_path, which hides the one inherited from PathType in
    // Python and carries its own docstring. Taking the address like this requires that Path has a
    // single calculate_path; an overload would make it ambiguous.
    path.def("calculate_path", &Path::calculate_path, py::arg("velocity"), py::arg("delta_time"), doc);
}

void bind_path_types(py::module_& module) {
    // Must be registered before the concrete paths, because pybind11 raises an error for a class
    // whose base it doesn't know. Without a bound constructor, Python can't create a bare
    // PathType.
    py::class_<PathType, PathPointer>(module, "PathType")
        .def("calculate_path", &PathType::calculate_path, py::arg("velocity"), py::arg("delta_time"));

    PathClass<LinearPath> linear(module, "LinearPath", "A path type for linear motion between two waypoints.");
    linear
        .def(py::init<Frame const&, Frame const&>(), py::arg("start"), py::arg("goal"),
             "Constructor for a linear path between the start and goal poses.")
        .def_readwrite("start", &LinearPath::start, "The start pose of the linear path.")
        .def_readwrite("goal", &LinearPath::goal, "The goal pose of the linear path.");
    def_calculate_path(linear, calculate_path_doc);

    PathClass<CircularPath> circular(module, "CircularPath",
                                     "A circular path type with a specified start pose, circle center, normal, and "
                                     "rotation angle, optionally maintaining tool-to-surface orientation.");
    // The second argument tells the two constructors apart: an angle in radians, followed by
    // center and normal, or a goal frame, followed by the center alone. The goal isn't readable
    // afterwards; start, theta, center and normal are. The two vectors pass through the list
    // conversion of stl.h, so circular.center[0] = 1.0 changes only a temporary list, while
    // assigning a whole list changes the path.
    circular
        .def(py::init<Frame const&, double, std::vector<double> const&, std::vector<double> const&, bool>(),
             py::arg("start"), py::arg("theta"), py::arg("center"), py::arg("normal"),
             py::arg("keep_tool_to_surface_orientation") = false)
        .def(py::init<Frame const&, Frame const&, std::vector<double> const&, bool>(), py::arg("start"),
             py::arg("goal"), py::arg("center"), py::arg("keep_tool_to_surface_orientation") = false)
        .def_readwrite("start", &CircularPath::start, "The start pose of the circular path.")
        .def_readwrite("theta", &CircularPath::theta, "The rotation angle of the circular path [rad].")
        .def_readwrite("center", &CircularPath::center, "The center of the circle.")
        .def_readwrite("normal", &CircularPath::normal, "The normal of the plane in which to create a circular path.")
        .def_readwrite("keep_tool_to_surface_orientation", &CircularPath::keep_tool_to_surface_orientation,
                       keep_orientation_doc);
    def_calculate_path(circular, calculate_path_doc);

    PathClass<BlendedPath> blended(module, "BlendedPath",
                                   "A path type for linear motion between waypoints with a circular blend to ensure "
                                   "motion continuity, optionally maintaining tool-to-surface orientation.");
    // A number in second place is the blend radius, as in BlendedPath(frames, 0.05); the second
    // constructor takes no radius. The overloads are tried in the order they are defined here.
    blended
        .def(py::init<Frames const&, double, bool>(), py::arg("waypoints"), py::arg("blend_radius"),
             py::arg("keep_tool_to_surface_orientation") = false)
        .def(py::init<Frames const&, bool>(), py::arg("waypoints"),
             py::arg("keep_tool_to_surface_orientation") = false);
    def_frames(blended, "waypoints", &BlendedPath::waypoints, "The path Cartesian waypoints.");
    blended.def_readwrite("blend_radius", &BlendedPath::blend_radius, "The blend radius for the circular blend.")
        .def_readwrite("keep_tool_to_surface_orientation", &BlendedPath::keep_tool_to_surface_orientation,
                       keep_orientation_doc);
    def_calculate_path(blended, calculate_path_doc);

    PathClass<ArbitraryPath> arbitrary(module, "ArbitraryPath",
                                       "A wrapper for a path with arbitrary user-provided waypoints.");
    arbitrary.def(py::init<Frames const&>(), py::arg("path"));
    def_frames(arbitrary, "path", &ArbitraryPath::path, "The path Cartesian waypoints.");
    // Takes velocity and delta_time like the other paths, so callers can treat all of them alike.
    def_calculate_path(arbitrary, "Returns the provided waypoints as the path.");
}

void bind_path_following_motion(py::module_& module) {
    using Motion = PathFollowingMotion;
    // The type of the first argument selects the constructor: a path, a name or a robot.
    // PathFollowingMotion(path) gets the velocity 50.0, and the constructor without arguments
    // leaves the fields to be set through the attributes.
    py::class_<Motion, std::shared_ptr<Motion>>(
        module, "PathFollowingMotion",
        "Represents a request for a Cartesian-space motion to be followed by the end-effector.")
        .def(py::init<PathPointer, double>(), py::arg("path_type"), py::arg("velocity") = 50.0)
        .def(py::init<std::string const&, PathPointer, double>(), py::arg("name"), py::arg("path_type"),
             py::arg("velocity") = 50.0)
        .def(py::init([](RobotPointer const& robot, PathPointer const& path_type, double velocity) {
                 // A robot without a name goes through the constructor with all four values, with
                 // an empty name. pybind11 moves the returned motion into an object owned by a
                 // shared pointer.
                 return Motion(std::string(), robot, path_type, velocity);
             }),
             py::arg("robot"), py::arg("path_type"), py::arg("velocity") = 50.0)
        .def(py::init<std::string const&, RobotPointer, PathPointer, double>(), py::arg("name"), py::arg("robot"),
             py::arg("path_type"), py::arg("velocity") = 50.0)
        .def(py::init<>())
        .def_readwrite("name", &Motion::name, "The unique name of the motion.")
        .def_readwrite("robot", &Motion::robot,
                       "The robot for the motion (e.g. defines the kinematics and the joint limits).")
        .def_readwrite("path_type", &Motion::path_type, "The Cartesian path to follow.")
        .def_readwrite("velocity", &Motion::velocity, "The desired velocity of the end-effector [m/s].")
        .def_readwrite("feasible_velocity", &Motion::feasible_velocity,
                       "The feasible velocity of the end-effector achieved after planning [m/s] (only used if "
                       "soft_failure is true).")
        .def_readwrite("soft_failure", &Motion::soft_failure,
                       "If true, the planner will adjust path velocity until a solution until velocity limits are "
                       "satisfied.")
        .def("calculate_path", &Motion::calculate_path, py::arg("delta_time"),
             "Calculate the path waypoints given the delta time, based on the feasible velocity.")
        .def("robot_arm", &Motion::robot_arm, "Returns the robot arm associated with the motion, if available.");
}

}  // namespace

// The paths come first so that the signatures of PathFollowingMotion can show PathType by its
// Python name.
void bind_paths(py::module_& module) {
    bind_path_types(module);
    bind_path_following_motion(module);
}

}  // namespace velkor::python
