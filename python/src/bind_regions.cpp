/*
 * Binds the joint-space region, the Cartesian region and the bound that the latter is made of as
 * Python classes. Both regions derive from Element and use shared_ptr holders, so pybind11 must
 * already know Element when this runs. Each region also turns itself into a plain tuple and is
 * rebuilt from one by slot number, so the order of the slots is a contract between the two lambdas
 * of each pair.
 */
#include "bindings.hpp"

#include <memory>
#include <optional>
#include <vector>

#include <pybind11/stl.h>

#include "state_items.hpp"
#include "velkor/targets/cartesian_region.hpp"
#include "velkor/targets/region.hpp"
#include "velkor/targets/waypoint.hpp"

namespace velkor::python {

namespace {

using Joints = std::vector<double>;
using Bound = CartesianRegionBound;

}  // namespace

// Call this after the binding of Element: pybind11 refuses to register a class whose base type it
// does not know yet, and the module import would then fail.
void bind_regions(py::module_& module) {
    // The joint lists cross into Python by conversion, so reading one gives a fresh list.
    // Appending to `region.min_position` or setting one entry leaves the region as it was; assign
    // a whole list instead. Python can construct a region from positions only and sets the
    // velocity and acceleration limits through the attributes afterwards.
    py::class_<Region, Element, std::shared_ptr<Region>>(
        module, "Region", "A joint-space region with possible position, velocity, and/or\nacceleration values.")
        .def(py::init<Joints const&, Joints const&>(), py::arg("min_position"), py::arg("max_position"))
        .def_readwrite("min_position", &Region::min_position)
        .def_readwrite("max_position", &Region::max_position)
        .def_readwrite("min_velocity", &Region::min_velocity)
        .def_readwrite("max_velocity", &Region::max_velocity)
        .def_readwrite("min_acceleration", &Region::min_acceleration)
        .def_readwrite("max_acceleration", &Region::max_acceleration)
        .def("is_within", &Region::is_within, py::arg("other"))
        .def(py::pickle(
            [](Region const& region) {
                // Minimum comes before maximum within each pair, and position, velocity and
                // acceleration follow in that order: `max_velocity` therefore lands in slot 3.
                return py::make_tuple(region.min_position, region.max_position, region.min_velocity,
                                      region.max_velocity, region.min_acceleration, region.max_acceleration);
            },
            [](py::tuple const& state) {
                // All six slots have the same type, so a swapped index would still compile and
                // quietly exchange two limits. Change the order here and in the tuple above
                // together.
                return Region(state_item<Joints>(state, 0), state_item<Joints>(state, 1),
                              state_item<Joints>(state, 2), state_item<Joints>(state, 3),
                              state_item<Joints>(state, 4), state_item<Joints>(state, 5));
            }));

    // Registered ahead of the Cartesian region, so that the signatures pybind11 generates for its
    // constructors show the Python name of this class instead of the C++ one.
    py::class_<Bound>(module, "CartesianRegionBound", "The min or max boundary of a Cartesian region.")
        .def(py::init([](double x, double y, double z, double gamma, double alpha) {
                 // The fields are filled by position, so the order must match the struct's
                 // declaration. With the defaults below, `CartesianRegionBound(0.1, 0.2, 0.3)`
                 // becomes `Bound{0.1, 0.2, 0.3, 0.0, 0.0}`.
                 return Bound{x, y, z, gamma, alpha};
             }),
             py::arg("x"), py::arg("y"), py::arg("z"), py::arg("gamma") = 0.0, py::arg("alpha") = 0.0)
        .def_readwrite("x", &Bound::x)
        .def_readwrite("y", &Bound::y)
        .def_readwrite("z", &Bound::z)
        .def_readwrite("gamma", &Bound::gamma)
        .def_readwrite("alpha", &Bound::alpha);

    // The bounds read as views: setting a field of one changes the region.
    py::class_<CartesianRegion, Element, std::shared_ptr<CartesianRegion>>(
        module, "CartesianRegion",
        "A Cartesian-space region with possible minimum and maximum position,\nvelocity, and/or acceleration values.")
        .def(py::init<Bound const&, Bound const&, std::optional<Joints> const&>(), py::arg("min_position"),
             py::arg("max_position"), py::arg("reference_config") = py::none())
        .def(py::init<Bound const&, Bound const&, Bound const&, Bound const&, std::optional<Joints> const&>(),
             py::arg("min_position"), py::arg("max_position"), py::arg("min_velocity"), py::arg("max_velocity"),
             py::arg("reference_config") = py::none())
        .def(py::init<Bound const&, Bound const&, Bound const&, Bound const&, Bound const&, Bound const&,
                      std::optional<Joints> const&>(),
             py::arg("min_position"), py::arg("max_position"), py::arg("min_velocity"), py::arg("max_velocity"),
             py::arg("min_acceleration"), py::arg("max_acceleration"), py::arg("reference_config") = py::none())
        .def_readwrite("min_position", &CartesianRegion::min_position)
        .def_readwrite("max_position", &CartesianRegion::max_position)
        .def_readwrite("min_velocity", &CartesianRegion::min_velocity)
        .def_readwrite("max_velocity", &CartesianRegion::max_velocity)
        .def_readwrite("min_acceleration", &CartesianRegion::min_acceleration)
        .def_readwrite("max_acceleration", &CartesianRegion::max_acceleration)
        .def_readwrite("reference_config", &CartesianRegion::reference_config)
        .def(py::pickle(
            [](CartesianRegion const& region) {
                // Unlike the attributes, the tuple receives copies of the bounds: changing the
                // region afterwards does not reach a tuple already made.
                return py::make_tuple(region.min_position, region.max_position, region.min_velocity,
                                      region.max_velocity, region.min_acceleration, region.max_acceleration,
                                      region.reference_config);
            },
            [](py::tuple const& state) {
                // Slots 0 to 5 are bounds and slot 6 is the reference configuration, where None
                // stands for an empty optional.
                return CartesianRegion(state_item<Bound>(state, 0), state_item<Bound>(state, 1),
                                       state_item<Bound>(state, 2), state_item<Bound>(state, 3),
                                       state_item<Bound>(state, 4), state_item<Bound>(state, 5),
                                       state_item<std::optional<Joints>>(state, 6));
            }));
}

}  // namespace velkor::python
