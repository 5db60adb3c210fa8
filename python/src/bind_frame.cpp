/*
 * Exposes poses in 3D space to Python: making, composing and inverting them, measuring and
 * interpolating between them, and reading them as matrix, Euler angles or quaternion. Some methods
 * bind straight to Frame, while others, such as the product and the inverse, go through free
 * functions, so a change to Frame's own operators need not reach Python. Pickling uses a writer
 * and a reader that must agree on the layout of the state.
 */
#include "bindings.hpp"

#include <array>
#include <string>

#include <pybind11/stl.h>

#include "frame_rules.hpp"
#include "velkor/frame.hpp"

namespace velkor::python {

namespace {

// The pickled state is a tuple whose first item holds the 16 numbers of the
// matrix, column-major. Anything else fails before a frame is made, with the
// binding layer's cast error naming the item's type (the wording newer
// binding libraries give it; the installed one leaves the type out).
Frame frame_from_state(py::tuple const& state) {
    // An empty tuple fails here with an IndexError, outside the try below; items after the first
    // are not looked at.
    py::object const data = state[0];
    try {
        // The cast wants a sequence of exactly 16 numbers, so a list of 15 fails just as a wrong
        // type does, and the message then names <class 'list'>.
        return Frame::from_matrix(py::cast<std::array<double, 16>>(data));
    } catch (py::cast_error const&) {
        throw py::cast_error("Unable to cast Python instance of type " + py::str(data.get_type()).cast<std::string>() +
                             " to C++ type '?' (#define PYBIND11_DETAILED_ERROR_MESSAGES or compile in debug mode "
                             "for details)");
    }
}

// The list is wrapped in a tuple of one item because frame_from_state reads state[0]. In
// column-major order the entry at row r and column c is item 4 * c + r, so row 0 of column 3 is
// item 12.
py::tuple frame_state(Frame const& frame) {
    py::list numbers;
    for (double value : frame.to_matrix()) numbers.append(value);
    return py::make_tuple(numbers);
}

}  // namespace

void bind_frame(py::module_& module) {
    char const* const euler_doc = "The angles a, b, c are using the extrinsic XYZ convention.";

    // Called without arguments, the constructor passes on zeros and the quaternion (1, 0, 0, 0),
    // which is no rotation.
    py::class_<Frame>(module, "Frame", "Represents a transformation or pose in 3D Cartesian space.")
        .def(py::init(&frame_from_parameters), py::arg("x") = 0.0, py::arg("y") = 0.0, py::arg("z") = 0.0,
             py::arg("a") = 0.0, py::arg("b") = 0.0, py::arg("c") = 0.0, py::arg("qw") = 1.0, py::arg("qx") = 0.0,
             py::arg("qy") = 0.0, py::arg("qz") = 0.0)
        .def("__mul__", &compose)
        .def("inverse", &rigid_inverse)
        .def("translational_distance", &Frame::translational_distance, py::arg("other"),
             "Calculates the Euclidian norm of the position difference.")
        .def("angular_distance", &Frame::angular_distance, py::arg("other"),
             "Calculates the angle of the rotational difference.")
        .def("interpolate", &Frame::interpolate, py::arg("t"), py::arg("other"),
             "Calculates a spherical linear interpolation between this and the other\n"
             "frame at the interpolation parameter t.")
        .def_static("Identity", &Frame::Identity)
        .def_static("from_matrix", &Frame::from_matrix, py::arg("data"))
        .def_static("from_translation", &Frame::from_translation, py::arg("x"), py::arg("y"), py::arg("z"))
        .def_static("from_quaternion", &Frame::from_quaternion, py::arg("x"), py::arg("y"), py::arg("z"), py::arg("qw"),
                    py::arg("qx"), py::arg("qy"), py::arg("qz"))
        .def_static("from_euler", &Frame::from_euler, py::arg("x"), py::arg("y"), py::arg("z"), py::arg("a"),
                    py::arg("b"), py::arg("c"), euler_doc)
        .def_property_readonly("matrix", &Frame::to_matrix)
        .def_property_readonly("euler", &Frame::to_euler, euler_doc)
        .def_property_readonly("translation", &translation_of)
        .def_property_readonly("quaternion", &quaternion_of)
        .def_property_readonly("rotation", &rotation_of)
        .def(py::pickle(&frame_state, &frame_from_state))
        .def("__repr__", &frame_repr);
}

}  // namespace velkor::python
