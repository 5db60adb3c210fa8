#include "bindings.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "velkor/convex.hpp"

namespace velkor::python {

namespace {

using Vertices = std::vector<std::array<float, 3>>;
using Triangles = std::vector<std::array<std::uint64_t, 3>>;

// Indices arrive counted from 1; one of 0 or past the last vertex would make
// the collision world read outside the vertex list, so it is refused here.
Convex checked_convex(Vertices const& vertices, Triangles const& triangles) {
    Convex convex(vertices, triangles);
    validate_geometry(convex, "a new Convex");
    return convex;
}

Triangles triangles_of(Convex const& convex) {
    Triangles triangles;
    triangles.reserve(convex.triangles.size());
    for (auto const& triangle : convex.triangles) triangles.push_back(triangle.indices);
    return triangles;
}

}  // namespace

// A mesh's file reference is optional and can be removed: it is handed out as
// a copy, so that no Python object is left pointing at a reference that is gone.
// Change it by assigning a whole reference back.
void bind_convex(py::module_& module) {
    py::class_<FileReference>(module, "FileReference", "")
        .def_property(
            "path", [](FileReference const& reference) { return reference.path; },
            [](FileReference& reference, std::filesystem::path const& path) { reference.path = path; },
            "Path of the object (if loaded from file)")
        .def_readwrite("scale", &FileReference::scale, "Scale for loading from file");

    py::class_<Convex>(module, "Convex", "A convex mesh collision object.")
        .def(py::init(&checked_convex), py::arg("vertices"), py::arg("triangles"))
        .def_readwrite("file_reference", &Convex::file_reference, py::return_value_policy::copy,
                       "Path of the object (if loaded from file)")
        .def_readonly("vertices", &Convex::vertices)
        .def_property_readonly("triangles", &triangles_of)
        .def_property_readonly("bounding_box_minimum", &Convex::get_bounding_box_minimum,
                               "Get vector of minimum position")
        .def_property_readonly("bounding_box_maximum", &Convex::get_bounding_box_maximum,
                               "Get vector of maximum position")
        .def_static("load_from_file", &Convex::load_from_file, py::arg("path"), py::arg("scale") = py::none(),
                    "Load *.obj or *.stl from file")
        .def_static("reference_orlith_file", &Convex::reference_orlith_file, py::arg("path"),
                    py::arg("scale") = py::none(), "Reference Orlith file");
}

}  // namespace velkor::python
