#include "bindings.hpp"

#include "velkor/twist.hpp"

namespace velkor::python {

// Twists are built in Python and handed on; they expose nothing else.
void bind_twist(py::module_& module) {
    py::class_<Twist>(module, "Twist", "Represents a velocity in 3D Cartesian space.")
        .def(py::init<double, double, double, double, double, double>(), py::arg("x"), py::arg("y"),
             py::arg("z"), py::arg("rx"), py::arg("ry"), py::arg("rz"));
}

}  // namespace velkor::python
