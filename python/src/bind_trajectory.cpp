/*
 * Exposes the library's trajectory to Python: creating, loading, editing, sampling, slicing,
 * saving and pickling. Most entries bind library members directly, while the helpers in the
 * unnamed namespace cover the cases that need another shape, such as a tuple in place of output
 * arguments. Objects made by the constructor or by unpickling are filled in first and then pass
 * validate() before Python gets hold of them. The sample lists are read-only attributes, so
 * changes to them go through the bound methods.
 */
#include "bindings.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "number_text.hpp"
#include "state_items.hpp"
#include "velkor/trajectories/trajectory.hpp"

namespace velkor::python {

namespace {

using Joints = std::vector<double>;
using Samples = std::vector<Joints>;

// The order of these items is the pickle format. trajectory_from_state reads them back by index,
// so an item added, removed or moved here needs the same change there.
py::tuple trajectory_state(Trajectory const& trajectory) {
    return py::make_tuple(trajectory.degrees_of_freedom, trajectory.id, trajectory.motion, trajectory.duration,
                          trajectory.times, trajectory.positions, trajectory.velocities, trajectory.accelerations);
}

// A pickled state comes from outside: it is held to the same rules as a JSON
// document, so that no later call reads past the end of a sample.
Trajectory trajectory_from_state(py::tuple const& state) {
    // The joint count is read first because the constructor needs it; the other items then
    // overwrite the fields of the empty trajectory.
    Trajectory trajectory(state_item<std::size_t>(state, 0));
    trajectory.id = state_item<std::string>(state, 1);
    trajectory.motion = state_item<std::string>(state, 2);
    trajectory.duration = state_item<double>(state, 3);
    // Joints serves here as a plain vector of numbers: times has one number per sample, while the
    // next three lists hold one joint list per sample.
    trajectory.times = state_item<Joints>(state, 4);
    trajectory.positions = state_item<Samples>(state, 5);
    trajectory.velocities = state_item<Samples>(state, 6);
    trajectory.accelerations = state_item<Samples>(state, 7);
    // Has to come last, since the lists can only be checked against each other once all of them
    // are set. An exception from here keeps the trajectory from reaching Python.
    trajectory.validate();
    return trajectory;
}

// A joint count without samples to vouch for it is bounded like one read from JSON.
Trajectory empty_trajectory(std::size_t degrees_of_freedom) {
    Trajectory trajectory(degrees_of_freedom);
    trajectory.validate();
    return trajectory;
}

// The library fills the three vectors from the samples around `time`.
py::tuple at_time(Trajectory const& trajectory, double time) {
    // pybind11 converts a Python list into a temporary vector, so output arguments would never
    // reach the caller. The results go into locals and come back as one tuple instead.
    Joints position, velocity, acceleration;
    trajectory.at_time(time, position, velocity, acceleration);
    return py::make_tuple(position, velocity, acceleration);
}

}  // namespace

void bind_trajectory(py::module_& module) {
    // The shared pointer holder lets Python and C++ own the same trajectory. The list attributes
    // are converted on each read, so appending to `t.times` changes a temporary list and not the
    // trajectory. Since the class has a length and no truth value of its own, a trajectory without
    // time stamps counts as false in a Python `if`.
    py::class_<Trajectory, std::shared_ptr<Trajectory>>(
        module, "Trajectory", "A robot's trajectory as a list of positions and velocities at specific\ntimes")
        .def(py::init(&empty_trajectory), py::arg("degrees_of_freedom"),
             "Create an empty trajectory with the given degrees of freedom")
        .def_readwrite("id", &Trajectory::id, "Field for identifying trajectories (for the user)")
        .def_readwrite("motion", &Trajectory::motion, "Name of the motion this trajectory was planned for")
        .def_readonly("duration", &Trajectory::duration, "The total duration in [s]")
        .def_readonly("times", &Trajectory::times,
                      "The exact time stamps for the position, velocity, and acceleration\n"
                      "values. The times will usually be sampled at the delta_time distance\n"
                      "of the Planner class, but might deviate at the final step.")
        .def_readonly("positions", &Trajectory::positions, "The joint positions along the trajectory.")
        .def_readonly("velocities", &Trajectory::velocities, "The joint velocities along the trajectory.")
        .def_readonly("accelerations", &Trajectory::accelerations, "The joint accelerations along the trajectory.")
        .def_static("from_json", &Trajectory::from_json, py::arg("json"), "Loads a trajectory from a json string.")
        .def_static("from_json_file", &Trajectory::from_json_file, py::arg("file"),
                    "Loads a trajectory from a *.json file.")
        .def("front", &Trajectory::front, "Access the first state at t=0 of the trajectory")
        .def("back", &Trajectory::back, "Access the last state at t=duration of the trajectory")
        .def("at_time", &at_time, py::arg("time"))
        .def("update_first_position", &Trajectory::update_first_position, py::arg("joint_position"))
        .def("reverse", &Trajectory::reverse, "Reverse the trajectory's start and goal")
        .def("append", py::overload_cast<Trajectory const&>(&Trajectory::append), py::arg("other"),
             "Appends another trajectory to the current one.")
        .def(
            "__iadd__",
            [](py::object const& self, Trajectory const& other) {
                // The cast yields a reference to the object inside `self`, so the append happens
                // in place. Python rebinds the left-hand name to the returned value, hence `self`:
                // after `b = a; a += c`, both names still mean one trajectory. Because of
                // is_operator, an operand of another type gives NotImplemented and not an
                // immediate TypeError.
                self.cast<Trajectory&>() += other;
                return self;
            },
            py::is_operator())
        .def("slice", &Trajectory::slice, py::arg("start"), py::arg("steps"),
             "Slice a trajectory starting from step start for a length of steps.")
        .def("filter_path", &Trajectory::filter_path, py::arg("max_distance"),
             "Filter a path of sparse waypoints from the trajectory. The path has a\n"
             "maximum distance per degree of freedom between the linear\n"
             "interpolation of the sparse waypoints and the original trajectory.")
        .def("to_json", &Trajectory::to_json, "Serializes a trajectory to a json string.")
        .def("to_json_file", &Trajectory::to_json_file, py::arg("file"), "Saves a trajectory to a *.json file.")
        .def("as_table", &Trajectory::as_table, "To pretty print the trajectory as a table of positions")
        .def(
            "__len__", [](Trajectory const& trajectory) { return trajectory.times.size(); },
            "The number of time steps within the trajectory.")
        .def("__repr__",
             [](Trajectory const& trajectory) {
                 // Only the duration is shown, so trajectories with different samples can print
                 // the same text.
                 return "<velkor.Trajectory with duration=" + general_number(trajectory.duration, 6) + " [s]>";
             })
        .def(py::pickle(&trajectory_state, &trajectory_from_state));
}

}  // namespace velkor::python
