#pragma once

#include <pybind11/pybind11.h>

#include "velkor/motions/motion.hpp"

namespace velkor::python {

namespace py = pybind11;

// The pickled state of a Motion: (name, start, goal, options), where options
// is a dict of every other field under its Python name; the robot is kept as
// the text of its JSON form. States of the earlier form (name, start, goal)
// load with every option at its default.
py::tuple motion_state(Motion const& motion);
Motion motion_from_state(py::tuple const& state);

// A copy that owns its own clone of the robot, like a newly built motion, and
// shares the robot that the original was given.
Motion motion_copy(Motion const& motion);

}  // namespace velkor::python
