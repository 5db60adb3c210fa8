/*
 * Binds the trajectory state as a mutable Python object whose `len()` is the number of joint
 * positions; velocity and acceleration do not count towards it, whatever their lengths.
 */
#include "bindings.hpp"

#include <string>

#include <pybind11/stl.h>

#include "number_text.hpp"
#include "velkor/trajectories/state.hpp"

namespace velkor::python {

void bind_state(py::module_& module) {
    // The joint vectors are converted on each read, so editing an entry of `state.position` in
    // place is lost; assign the whole list.
    py::class_<State>(module, "State", "The complete kinematic state of a robot along a trajectory")
        .def(py::init<>())
        .def_readwrite("time", &State::time, "The unscaled time")
        .def_readwrite("position", &State::position, "Joint position [rad]")
        .def_readwrite("velocity", &State::velocity, "Joint velocity [rad/s]")
        .def_readwrite("acceleration", &State::acceleration, "Joint acceleration [rad/s^2]")
        .def(
            "__len__", [](State const& state) { return state.position.size(); },
            "Get the degrees of freedom of the joint space")
        .def("__repr__", [](State const& state) {
            return "<velkor.State at time=" + general_number(state.time, 6) +
                   " [s] with position= " + general_numbers(state.position, 4) + ">";
        });
}

}  // namespace velkor::python
