/*
 * Makes joint-space and Cartesian waypoints usable from Python, with constructors, writable
 * fields, pickling and implicit conversions from a list of floats and from a Frame. Both classes
 * derive from Element and are held by shared pointers, so Python and the library can own the same
 * waypoint. Each implicit conversion is registered after its target class, because pybind11 stores
 * it with that class and fails if the class is unknown.
 */
#include "bindings.hpp"

#include <memory>
#include <optional>
#include <vector>

#include <pybind11/stl.h>

#include "state_items.hpp"
#include "velkor/targets/cartesian_waypoint.hpp"
#include "velkor/targets/waypoint.hpp"

namespace velkor::python {

namespace {

using Joints = std::vector<double>;

// Serves both the three-argument constructor and unpickling, so the two build a waypoint in the
// same way.
Waypoint waypoint_of(Joints const& position, Joints const& velocity, Joints const& acceleration) {
    Waypoint waypoint(position, velocity);
    // The constructor used above takes no acceleration; without this assignment the caller's
    // values would be lost.
    waypoint.acceleration = acceleration;
    return waypoint;
}

}  // namespace

// Lengths are not checked here: the library's comparisons treat lists of
// different lengths as not matching instead of reading past their ends.
void bind_waypoints(py::module_& module) {
    // Element must be registered before this runs, since pybind11 rejects a class whose base it
    // does not know. The fields are converted to new lists on each read: `w.position[0] = 1.0`
    // changes only a temporary list, so a whole list has to be assigned to change the waypoint.
    py::class_<Waypoint, Element, std::shared_ptr<Waypoint>>(
        module, "Waypoint", "A joint-space waypoint with possible position, velocity, and/or\nacceleration values.")
        .def(py::init<Joints const&>(), py::arg("position"), "Construct a waypoint by position data.")
        .def(py::init<Joints const&, Joints const&>(), py::arg("position"), py::arg("velocity"),
             "Construct a waypoint with given position and velocity and zero\nacceleration.")
        .def(py::init(&waypoint_of), py::arg("position"), py::arg("velocity"), py::arg("acceleration"),
             "Construct a waypoint with given position, velocity, and\nacceleration.")
        .def_readwrite("position", &Waypoint::position, "The joint position at the waypoint.")
        .def_readwrite("velocity", &Waypoint::velocity, "The joint velocity at the waypoint.")
        .def_readwrite("acceleration", &Waypoint::acceleration, "The joint acceleration at the waypoint.")
        .def("is_within", &Waypoint::is_within, py::arg("other"))
        .def(py::pickle(
            [](Waypoint const& waypoint) {
                // The items stand in the order of waypoint_of's parameters, and the reader below
                // picks them by index.
                return py::make_tuple(waypoint.position, waypoint.velocity, waypoint.acceleration);
            },
            [](py::tuple const& state) {
                // List lengths pass through unchecked here too, as in the constructors.
                return waypoint_of(state_item<Joints>(state, 0), state_item<Joints>(state, 1),
                                   state_item<Joints>(state, 2));
            }));
    // Only a list of Python floats converts: one holding an int is left for other overloads.
    py::implicitly_convertible<Joints, Waypoint>();

    // Overloads are tried in the order they are registered. A second positional argument is
    // therefore taken as `reference_config` if it is None or converts to a joint list, and is
    // tried as the `velocity` frame after that. Reordering the constructors or their arguments can
    // change which one a call reaches.
    py::class_<CartesianWaypoint, Element, std::shared_ptr<CartesianWaypoint>>(
        module, "CartesianWaypoint",
        "A Cartesian-space waypoint with possible position, velocity, and/or\nacceleration values.")
        .def(py::init<Frame const&, std::optional<Joints> const&>(), py::arg("position"),
             py::arg("reference_config") = py::none(),
             "Construct a Cartesian waypoint with given position and zero velocity\nand acceleration.")
        .def(py::init<Frame const&, Frame const&, std::optional<Joints> const&>(), py::arg("position"),
             py::arg("velocity"), py::arg("reference_config") = py::none(),
             "Construct a Cartesian waypoint with given position and velocity and\nzero acceleration.")
        .def(py::init<Frame const&, Frame const&, Frame const&, std::optional<Joints> const&>(), py::arg("position"),
             py::arg("velocity"), py::arg("acceleration"), py::arg("reference_config") = py::none(),
             "Construct a Cartesian waypoint with given position, velocity, and\nacceleration.")
        .def_readwrite("position", &CartesianWaypoint::position, "Frame of the position.")
        .def_readwrite("velocity", &CartesianWaypoint::velocity, "Frame of the velocity.")
        .def_readwrite("acceleration", &CartesianWaypoint::acceleration, "Frame of the acceleration.")
        .def_readwrite("reference_config", &CartesianWaypoint::reference_config,
                       "An optional joint position that is used as a reference for inverse\nkinematics.")
        // The reference configuration travels too: without it, a copied pose
        // is solved into another configuration of the arm (a motion to it
        // plans elsewhere). A state of three items, from before, has none.
        .def(py::pickle(
            [](CartesianWaypoint const& waypoint) {
                // An unset reference configuration is written as None, so the tuple has four items
                // either way.
                return py::make_tuple(waypoint.position, waypoint.velocity, waypoint.acceleration,
                                      waypoint.reference_config);
            },
            [](py::tuple const& state) {
                // The size is tested before item 3 is read, so a short tuple is not indexed past
                // its end. Three items give no reference configuration, four with None give none
                // either, and four ending in [0.1, 0.2] give that list.
                return CartesianWaypoint(state_item<Frame>(state, 0), state_item<Frame>(state, 1),
                                         state_item<Frame>(state, 2),
                                         state.size() > 3 ? state_item<std::optional<Joints>>(state, 3) : std::nullopt);
            }));
    // A bare Frame is converted by calling the class with that one argument, so `reference_config`
    // keeps its default of None.
    py::implicitly_convertible<Frame, CartesianWaypoint>();
}

}  // namespace velkor::python
