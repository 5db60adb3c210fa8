/*
 * Binds a sampler that is built with or without a 64-bit seed; pybind11 picks the `sample`
 * overload by the region's type, and None matches neither.
 */
#include "bindings.hpp"

#include <cstdint>

#include "sampler.hpp"

namespace velkor::python {

void bind_sampler(py::module_& module) {
    py::class_<Sampler>(module, "Sampler")
        .def(py::init<>())
        .def(py::init<std::uint64_t>(), py::arg("seed"))
        .def("sample", py::overload_cast<Region const&>(&Sampler::sample), py::arg("region").none(false))
        .def("sample", py::overload_cast<CartesianRegion const&>(&Sampler::sample),
             py::arg("cartesian_region").none(false));
}

}  // namespace velkor::python
