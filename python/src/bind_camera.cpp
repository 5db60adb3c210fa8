#include "bindings.hpp"

#include <memory>
#include <string>

#include <pybind11/numpy.h>

#include "velkor/camera.hpp"

namespace velkor::python {

namespace {

// A column-major 3 x 3 copy: given no base object, the array constructor
// copies the described memory (keeping its order), so the result owns its
// data and is independent of the intrinsics.
py::array_t<double> camera_matrix(Intrinsics const& intrinsics) {
    Eigen::Matrix3d const matrix = intrinsics.as_matrix();
    constexpr py::ssize_t item = sizeof(double);
    return py::array_t<double>({3, 3}, {item, 3 * item}, matrix.data());
}

}  // namespace

void bind_camera(py::module_& module) {
    py::class_<Intrinsics>(module, "Intrinsics")
        .def(py::init<double, double, double, double, int, int>(), py::arg("focal_length_x"),
             py::arg("focal_length_y"), py::arg("optical_center_x"), py::arg("optical_center_y"), py::arg("width"),
             py::arg("height"))
        .def_readwrite("focal_length_x", &Intrinsics::focal_length_x)
        .def_readwrite("focal_length_y", &Intrinsics::focal_length_y)
        .def_readwrite("optical_center_x", &Intrinsics::optical_center_x)
        .def_readwrite("optical_center_y", &Intrinsics::optical_center_y)
        .def_readwrite("width", &Intrinsics::width)
        .def_readwrite("height", &Intrinsics::height)
        .def("as_matrix", &camera_matrix);

    py::class_<Camera, Element, std::shared_ptr<Camera>>(module, "Camera")
        .def(py::init<std::string const&, std::string const&, Frame const&, Intrinsics const&>(), py::arg("model"),
             py::arg("name"), py::arg("origin"), py::arg("intrinsics"))
        .def_readwrite("model", &Camera::model)
        .def_readwrite("intrinsics", &Camera::intrinsics);
}

}  // namespace velkor::python
