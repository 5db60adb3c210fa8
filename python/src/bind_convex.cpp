/*
 * Exposes the convex collision mesh to Python, together with the record of the file it refers to.
 * A mesh built from lists passes through one gate that refuses corner 0, builds the mesh and
 * validates it before Python gets the object, while the two static loaders go straight to the
 * library. Corners go in counted from 1 and come out counted from 0, so triangles read from one
 * mesh need 1 added to each index before they can build another.
 */
#include "bindings.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "member_views.hpp"
#include "velkor/convex.hpp"
#include "velkor/error.hpp"

namespace velkor::python {

namespace {

using Vertices = std::vector<std::array<float, 3>>;
using Triangles = std::vector<std::array<std::uint64_t, 3>>;

// Indices arrive counted from 1; one of 0 or past the last vertex would make
// the collision world read outside the vertex list, so it is refused here.
Convex checked_convex(Vertices const& vertices, Triangles const& triangles) {
    // This check runs on the raw input, ahead of the constructor: the indices are unsigned, so
    // taking 1 from 0 would wrap to 2^64 - 1 instead of giving a negative number.
    for (auto const& triangle : triangles) {
        for (auto const index : triangle) {
            if (index == 0) {
                throw VelkorError("obstacle",
                                  "The triangles of a new Convex count their corners from 1, as OBJ files do: a "
                                  "corner of 0 is none (the mesh's `triangles` read them back from 0).");
            }
        }
    }
    // Validation needs the finished mesh, so it comes second; if it throws, the local mesh is
    // dropped and Python gets no object.
    Convex convex(vertices, triangles);
    validate_geometry(convex, "a new Convex");
    return convex;
}

// Copies the indices into a fresh vector, which pybind11/stl.h turns into a new Python list:
// changing that list leaves the mesh as it was.
Triangles triangles_of(Convex const& convex) {
    Triangles triangles;
    triangles.reserve(convex.triangles.size());
    for (auto const& triangle : convex.triangles) triangles.push_back(triangle.indices);
    return triangles;
}

}  // namespace

// A mesh's file reference reads as a view into the mesh (None when it has
// none); removing the reference leaves an earlier view with its own copy.
void bind_convex(py::module_& module) {
    // Registered ahead of Convex so that the signatures pybind11 writes for file_reference can
    // name this Python type.
    py::class_<FileReference>(module, "FileReference", "")
        .def_property(
            "path", [](FileReference const& reference) { return reference.path; },
            [](FileReference& reference, std::filesystem::path const& path) { reference.path = path; },
            "Path of the object (if loaded from file)")
        .def_readwrite("scale", &FileReference::scale, "Scale for loading from file");

    py::class_<Convex>(module, "Convex", "A convex mesh collision object.")
        .def(py::init(&checked_convex), py::arg("vertices"), py::arg("triangles"),
             "A mesh of the given vertices [x, y, z] and triangles, each three vertex indices counted from 1 "
             "(as in OBJ files); stored as given, without computing a hull.")
        .def_property(
            "file_reference",
            [](py::object const& self) { return member_view<Convex>(self, self.cast<Convex&>().file_reference); },
            [](Convex& self, std::optional<FileReference> const& reference) {
                // None arrives here as an empty optional.
                assign_member(self.file_reference, reference);
            },
            "Path of the object (if loaded from file)")
        .def_readonly("vertices", &Convex::vertices)
        .def_property_readonly("triangles", &triangles_of,
                               "The triangles, each three vertex indices counted from 0 (the constructor takes "
                               "them from 1).")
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
