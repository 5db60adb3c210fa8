#include "bindings.hpp"

#include <memory>
#include <vector>

#include <pybind11/stl.h>

#include "velkor/trainer.hpp"

namespace velkor::python {

// The library trainer keeps its own copy of the motion, so the Python motion
// may go while the trainer lives on. The result record has no constructor:
// only an evaluation makes one.
void bind_trainer(py::module_& module) {
    py::class_<Trainer, std::shared_ptr<Trainer>> trainer(module, "Trainer");
    py::class_<Trainer::Result>(trainer, "Result")
        .def_readonly("is_valid", &Trainer::Result::is_valid)
        .def_readonly("loss", &Trainer::Result::loss)
        .def_readonly("duration", &Trainer::Result::duration);
    trainer
        .def(py::init<std::shared_ptr<Environment>, Motion const&, std::size_t>(), py::arg("environment").none(false),
             py::arg("motion").none(false), py::arg("max_number_waypoints"))
        .def_readonly("max_number_waypoints", &Trainer::max_number_waypoints)
        .def("is_direct_motion_valid", &Trainer::is_direct_motion_valid, py::arg("start"), py::arg("goal"))
        .def("calculate_motion_with_waypoints", &Trainer::calculate_motion_with_waypoints, py::arg("start"),
             py::arg("goal"), py::arg("intermediate_positions"));
}

}  // namespace velkor::python
