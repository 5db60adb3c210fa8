/*
 * Exposes the requests for point-to-point and linear motions to Python, along with the linear
 * sections that a motion can start or end with. Templates register the constructors and members
 * that both kinds of motion share, so a change there reaches both classes. Members that hold
 * points, lists of points or sections go through member_view and assign_member, while plain values
 * are bound directly. Pickling and copying are added to Motion by functions that work on the whole
 * request.
 */
#include "bindings.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "member_views.hpp"
#include "motion_state.hpp"
#include "velkor/motions/linear_motion.hpp"
#include "velkor/motions/motion.hpp"

namespace velkor::python {

namespace {

using Approximation = LinearSection::Approximation;

// The binding layer lets an unscoped enumeration equal its integer; the
// section's approximation equals only a value of its own kind.
void compare_only_with_own_kind(py::handle enumeration) {
    // The kind is tested first, so a string or None gives false without being converted to an
    // integer. Comparing the integers, and not the objects, keeps this function from calling
    // itself through __eq__. The handle does not own the enumeration; it stays valid because the
    // functions that hold it are attributes of that same type.
    auto const same = [enumeration](py::object const& self, py::object const& other) -> bool {
        return py::isinstance(other, enumeration) && py::int_(self).equal(py::int_(other));
    };
    // Setting the attribute replaces the __eq__ that pybind11 gave the enumeration; def would add
    // an overload beside the old one, which would still accept integers.
    py::setattr(enumeration, "__eq__",
                py::cpp_function([same](py::object self, py::object other) -> bool { return same(self, other); },
                                 py::name("__eq__"), py::is_method(enumeration), py::arg("other")));
    // pybind11 gives the enumeration its own __ne__ too, so it is replaced along with __eq__.
    // Otherwise a value and its integer would be neither equal nor unequal.
    py::setattr(enumeration, "__ne__",
                py::cpp_function([same](py::object self, py::object other) -> bool { return !same(self, other); },
                                 py::name("__ne__"), py::is_method(enumeration), py::arg("other")));
}

// Registers the section and its nested enumeration. The order matters: pybind11 converts a default
// argument to a Python object when the constructor is defined, so Approximation must be known
// before Never can serve as a default.
void bind_linear_section(py::module_& module) {
    py::class_<LinearSection> section(
        module, "LinearSection",
        "Represents a linear Cartesian section for either the approach to the\ngoal or the retraction from the start.");
    py::enum_<Approximation> approximation(
        section, "Approximation",
        "To approximate the Cartesian linear motion in joint space for\nsingularity-free calculation.");
    // The export also makes the values attributes of the section, as in LinearSection.Never.
    approximation.value("Always", LinearSection::Always).value("Never", LinearSection::Never).export_values();
    // This has to follow the creation of the enumeration, which installs the comparison methods
    // being replaced.
    compare_only_with_own_kind(approximation);

    section
        .def(py::init([](Frame const& offset, double speed, Approximation approximation, bool smooth_transition) {
                 // The braces fill the section by position, so this order must match the one
                 // LinearSection expects.
                 return LinearSection{offset, speed, approximation, smooth_transition};
             }),
             py::arg("offset"), py::arg("speed") = 1.0, py::arg("approximation") = LinearSection::Never,
             py::arg("smooth_transition") = true)
        .def_readwrite("offset", &LinearSection::offset, "Relative linear cartesian offset from the reference pose.")
        .def_readwrite("speed", &LinearSection::speed,
                       "Speed of the sub-motion, relative to the overall motion\u2019s speed.")
        .def_readwrite("approximation", &LinearSection::approximation, "")
        .def_readwrite("smooth_transition", &LinearSection::smooth_transition,
                       "Whether to use a smooth transition between this and the next or\nprevious section. If false, "
                       "the robot will come to a complete stop at\nthe transition point.");
}

// The four constructors that Motion and LinearMotion share: a motion without
// robot from a start and a goal, then with a robot, a name, or both. A robot
// of None builds a motion without robot.
template <typename Request, typename Target>
void def_request_constructors(py::class_<Request, std::shared_ptr<Request>>& request) {
    using RobotPointer = std::shared_ptr<Robot>;
    // With two arguments only the first form fits. With three, the type of the first one decides:
    // a string is no robot, so it falls through to the form with a name, while None is taken as a
    // robot because a string argument does not accept it.
    request
        .def(py::init([](Target const& start, Target const& goal) {
                 // An empty name and a null robot stand in for what the caller left out, so the
                 // four forms end in the same constructor of Request.
                 return Request(std::string(), nullptr, start, goal);
             }),
             py::arg("start"), py::arg("goal"))
        .def(py::init([](RobotPointer const& robot, Target const& start, Target const& goal) {
                 return Request(std::string(), robot, start, goal);
             }),
             py::arg("robot"), py::arg("start"), py::arg("goal"))
        .def(py::init([](std::string const& name, Target const& start, Target const& goal) {
                 return Request(name, nullptr, start, goal);
             }),
             py::arg("name"), py::arg("start"), py::arg("goal"))
        .def(py::init<std::string const&, RobotPointer, Target const&, Target const&>(), py::arg("name"),
             py::arg("robot"), py::arg("start"), py::arg("goal"));
}

// A member of a motion that reads as a view (see member_views.hpp).
template <typename Request, typename Member>
void def_viewed(py::class_<Request, std::shared_ptr<Request>>& request, char const* name, Member Request::*member,
                char const* doc) {
    // The getter takes the motion as a Python object because member_view needs the owner as well
    // as the member. The pointer to member is captured by value, so it outlives this call. The
    // types of both request and member are deduced, which lets one function serve points, lists
    // and optional sections.
    request.def_property(
        name, [member](py::object const& self) { return member_view<Request>(self, self.cast<Request&>().*member); },
        [member](Request& self, Member const& value) { assign_member(self.*member, value); }, doc);
}

// The members that Motion and LinearMotion share. Start and goal read as a
// view of the point they hold (a joint position as a new list).
template <typename Request>
void def_request_members(py::class_<Request, std::shared_ptr<Request>>& request, char const* goal_doc) {
    // The robot can be read but not replaced, so a motion for another robot has to be constructed
    // anew.
    request.def_readwrite("name", &Request::name, "The unique name of the motion.")
        .def_readonly("robot", &Request::robot,
                      "The robot for the motion (e.g. defines the kinematics and the joint\nlimits).")
        .def_readwrite("ignore_collisions", &Request::ignore_collisions, "Whether to ignore collisions");
    def_viewed(request, "start", &Request::start, "Start point of the motion");
    def_viewed(request, "goal", &Request::goal, goal_doc);
}

// The lists of waypoints read as new lists whose points are views.
void bind_motion_class(py::module_& module) {
    // Registers Motion with the shared constructors and members first and then the ones it has
    // alone.
    py::class_<Motion, std::shared_ptr<Motion>> motion(
        module, "Motion", "Represents a request for a collision-free point-to-point motion.");
    // Both template arguments are written out because the type of the points cannot be deduced
    // from the class object.
    def_request_constructors<Motion, Point>(motion);
    def_request_members(motion, "Goal point of the motion");
    // Since reading gives a new list, motion.waypoints.append(point) changes that list and not the
    // motion; to add a point, assign a whole list.
    def_viewed(motion, "waypoints", &Motion::waypoints,
               "Intermediate waypoints that the motion passes through exactly. The\nlist of waypoints is limited to "
               "less than four, otherwise please take\na look at LowLevelMotion.");
    def_viewed(motion, "linear_retraction", &Motion::linear_retraction,
               "Optional relative linear cartesian motion for retracting from the\nstart pose.");
    def_viewed(motion, "linear_approach", &Motion::linear_approach,
               "Optional relative linear cartesian motion for approaching the goal\npose.");
    // Flags and weights need no view: Python reads them as immutable values, and a change goes
    // through an assignment to the motion.
    motion
        .def_readwrite("soft_collision_start", &Motion::soft_collision_start,
                       "Enables soft collision checking at the start of the motion. Then, the\nitem obstacle of the "
                       "robot is allowed to be in collision at the start\npoint. The trajectory will move the item "
                       "out of collision, and won\u2019t\nallow a collision thereafter.")
        .def_readwrite("soft_collision_goal", &Motion::soft_collision_goal,
                       "Enables soft collision checking at the goal of the motion. Then, the\nitem obstacle of the "
                       "robot is allowed to be in collision at the goal\npoint, but minimizes the time in collision "
                       "and allows going into\ncollision only once.")
        .def_readwrite("path_length_loss_weight", &Motion::path_length_loss_weight,
                       "Weight of the loss minimizing the path length of the trajectory.")
        .def_readwrite("orientation_loss_weight", &Motion::orientation_loss_weight,
                       "Weight of the loss minimizing the maximizing deviation of the end-\neffector orientation to "
                       "the target value.")
        .def_readwrite("orientation_target", &Motion::orientation_target,
                       "Target vector pointing in the direction of the end-effector (TCP)\norientation in the global "
                       "coordinate system.")
        .def_readwrite("cartesian_tcp_speed_cutoff", &Motion::cartesian_tcp_speed_cutoff,
                       "Optional Cartesian TCP speed (translation-only) cutoff. This is a\npost-processing step.");
    // This list reads and is assigned in the same way as waypoints above.
    def_viewed(motion, "initial_waypoints", &Motion::initial_waypoints,
               "Optional initial waypoints to start the optimization with (don\u2019t use\nwith intermediate "
               "waypoints).");
    // Python's copy module looks for __copy__ and __deepcopy__ before it turns to the pickling
    // methods, so copies go through motion_copy and not through the pickled state. The memo can be
    // ignored here: copy.deepcopy itself records the result, so a motion that appears twice in a
    // list is still copied once.
    motion.def(py::pickle(&motion_state, &motion_from_state))
        .def("__copy__", &motion_copy)
        .def("__deepcopy__", [](Motion const& self, py::dict const&) { return motion_copy(self); }, py::arg("memo"));
}

// Registers LinearMotion, which consists here of what it shares with Motion, but with ExactPoint
// as the type its constructors take for start and goal.
void bind_linear_motion(py::module_& module) {
    py::class_<LinearMotion, std::shared_ptr<LinearMotion>> motion(
        module, "LinearMotion", "Represents a request for a linear Cartesian-space motion.");
    def_request_constructors<LinearMotion, ExactPoint>(motion);
    // The text for the goal is passed in because the two classes word it differently, if only by
    // the full stop.
    def_request_members(motion, "Goal point of the motion.");
}

}  // namespace

// Sections come before the motions so that the signatures of linear_retraction and linear_approach
// can name the Python type LinearSection; pybind11 writes a signature when the member is defined
// and falls back to the C++ name for an unknown type.
void bind_motions(py::module_& module) {
    bind_linear_section(module);
    bind_motion_class(module);
    bind_linear_motion(module);
}

}  // namespace velkor::python
