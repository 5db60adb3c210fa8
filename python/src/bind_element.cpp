#include "bindings.hpp"

#include <memory>

#include <pybind11/stl.h>

#include "velkor/element.hpp"

namespace velkor::python {

// Shared with the library and without a constructor: elements reach Python
// only as the base part of obstacles, cameras, waypoints and regions.
void bind_element(py::module_& module) {
    py::class_<Element, std::shared_ptr<Element>>(module, "Element", "The base element of a scene")
        .def_readwrite("name", &Element::name, "The unique name of the element, for display and identification.")
        .def_readwrite("origin", &Element::origin,
                       "Pose of the element, relative to the parent. Is called \"base\" for\nrobots in Orlith.")
        .def_readwrite("tags", &Element::tags, "Given tags of the element, might be with a parameter `param=value`.")
        .def("has_tag", &Element::has_tag, py::arg("tag"),
             "Checks whether a tag is present on the element. Tags are case-\ninsensitive.")
        .def("get_parameter", &Element::get_parameter, py::arg("tag"),
             "Reads the value of a tag parameter `param=value`. Tags are case-\ninsensitive.");
}

}  // namespace velkor::python
