/*
 * Binds the collision shapes as small Python value classes, each built from its sizes and pickled
 * as a tuple of its fields in constructor order. Sizes are read-only, so a different size means a
 * new object. The depth map is the exception in two ways: its depths can be replaced, and each
 * path by which Python supplies them (constructor, setter, unpickling) runs through one shared
 * check first.
 */
#include "bindings.hpp"

#include <vector>

#include <pybind11/stl.h>

#include "state_items.hpp"
#include "velkor/obstacle.hpp"

namespace velkor::python {

namespace {

using Depths = std::vector<std::vector<double>>;

// The collision world reads every row as long as the first, so a map that is
// no grid is refused here rather than read past a row's end later.
DepthMap checked_depth_map(DepthMap map) {
    // Throws on a bad map, so the return below is reached only by one that passed. Taking and
    // returning the map by value lets callers wrap the check around the expression that builds it.
    validate_depth_map(map, "given to DepthMap");
    return map;
}

}  // namespace

// The sizes are single precision in the library: a value set from Python reads
// back rounded. Only the depths of a depth map can change after construction.
void bind_simple_shapes(py::module_& module) {
    // As an example of the rounding, a box made with x = 0.1 reads back about 0.1000000015.
    py::class_<Box>(module, "Box", "A box collision object.")
        .def(py::init([](float x, float y, float z) { return Box{x, y, z}; }), py::arg("x"), py::arg("y"),
             py::arg("z"),
             "Construct a box of size x, y, z along the respective axis,\n"
             "corresponding to the width, depth, height of the box.")
        .def_readonly("x", &Box::x, "Dimensions of the box [m]")
        .def_readonly("y", &Box::y, "Dimensions of the box [m]")
        .def_readonly("z", &Box::z, "Dimensions of the box [m]")
        .def(py::pickle([](Box const& box) { return py::make_tuple(box.x, box.y, box.z); },
                        [](py::tuple const& state) {
                            // Widening a float to a Python number loses nothing, and narrowing it
                            // again gives the same float, so pickling adds no rounding of its own.
                            return Box{state_item<float>(state, 0), state_item<float>(state, 1),
                                       state_item<float>(state, 2)};
                        }));

    // The length is measured along the z-axis, so another orientation has to come from the frame
    // the shape is placed with.
    py::class_<Capsule>(module, "Capsule", "A capsule collision object.")
        .def(py::init([](float radius, float length) { return Capsule{radius, length}; }), py::arg("radius"),
             py::arg("length"),
             "Construct a capsule with the given radius and length. As a side note,\n"
             "a capsule is computationally efficient for collision checking.")
        .def_readonly("radius", &Capsule::radius, "Radius of the capsule [m]")
        .def_readonly("length", &Capsule::length, "Length of the capsule along z-axis [m]")
        .def(py::pickle([](Capsule const& capsule) { return py::make_tuple(capsule.radius, capsule.length); },
                        [](py::tuple const& state) {
                            // Radius is slot 0 and length slot 1. Both are floats, so exchanging
                            // them would compile and turn a capsule of radius 0.1 and length 0.4
                            // into one of radius 0.4 and length 0.1.
                            return Capsule{state_item<float>(state, 0), state_item<float>(state, 1)};
                        }));
}

// The split from the simple shapes is only one of registration: these classes have no base class
// and do not depend on those.
void bind_solid_shapes(py::module_& module) {
    py::class_<Cylinder>(module, "Cylinder", "A cylinder collision object.")
        .def(py::init([](float radius, float length) { return Cylinder{radius, length}; }), py::arg("radius"),
             py::arg("length"), "Construct a cylinder with the given radius and length.")
        .def_readonly("radius", &Cylinder::radius, "Radius of the cylinder [m]")
        .def_readonly("length", &Cylinder::length, "Length of the cylinder along z-axis [m]")
        .def(py::pickle([](Cylinder const& cylinder) { return py::make_tuple(cylinder.radius, cylinder.length); },
                        [](py::tuple const& state) {
                            // Same layout as a capsule's state; only the pickled class tells the
                            // two apart.
                            return Cylinder{state_item<float>(state, 0), state_item<float>(state, 1)};
                        }));

    // Reading `depths` converts the matrix into new nested lists, so `map.depths[0][0] = 1.0`
    // changes only that temporary. Assign the full matrix to change the map.
    py::class_<DepthMap>(module, "DepthMap", "A depth map collision object.")
        .def(py::init([](Depths depths, float x, float y) {
                 // Python cannot choose the maximum depth: a map constructed here gets 100 m, and
                 // the attribute is read-only.
                 return checked_depth_map(DepthMap{std::move(depths), x, y, 100.0f});
             }),
             py::arg("depths"), py::arg("x"), py::arg("y"), "Construct a height field with the given data.")
        .def_property(
            "depths", [](DepthMap const& map) { return map.depths; },
            [](DepthMap& map, Depths depths) {
                // Works on a copy, so a refused matrix leaves the map untouched: a 3 by 3 map
                // given rows of 3 and 2 values raises and keeps its old depths. The copy also
                // carries over x, y and the maximum depth.
                DepthMap candidate = map;
                candidate.depths = std::move(depths);
                map = checked_depth_map(std::move(candidate));
            },
            "Matrix containing the depths at evenly spaced grid points")
        .def_readonly("x", &DepthMap::x, "Size along the x-axis [m]")
        .def_readonly("y", &DepthMap::y, "Size along the y-axis [m]")
        .def_readonly("max_depth", &DepthMap::max_depth, "Maximum depth until to check collisions [m]")
        .def(py::pickle([](DepthMap const& map) { return py::make_tuple(map.depths, map.x, map.y, map.max_depth); },
                        [](py::tuple const& state) {
                            // The maximum depth comes from slot 3 here, not from the constructor's
                            // 100 m, so a map that holds another value keeps it.
                            return checked_depth_map(DepthMap{state_item<Depths>(state, 0), state_item<float>(state, 1),
                                                              state_item<float>(state, 2),
                                                              state_item<float>(state, 3)});
                        }));

    // The state is a tuple of one element, not a bare number, because the loading side takes a
    // tuple.
    py::class_<Sphere>(module, "Sphere", "A sphere collision object.")
        .def(py::init([](float radius) { return Sphere{radius}; }), py::arg("radius"),
             "Construct a sphere with the given radius.")
        .def_readonly("radius", &Sphere::radius, "Radius of the sphere [m]")
        .def(py::pickle([](Sphere const& sphere) { return py::make_tuple(sphere.radius); },
                        [](py::tuple const& state) { return Sphere{state_item<float>(state, 0)}; }));
}

}  // namespace velkor::python
