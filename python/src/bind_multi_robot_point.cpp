#include "bindings.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "velkor/robots/robot.hpp"
#include "velkor/targets/point.hpp"

namespace velkor::python {

namespace {

using Target = decltype(MultiRobotPoint::map)::mapped_type;

// The entries of a dictionary keyed by robot objects, ordered by the
// identity of those objects.
struct RobotKeyedTargets {
    struct Entry {
        std::string robot_name;
        Target target;
    };
    std::map<PyObject const*, Entry> entries;
};

template <typename T>
std::optional<Target> load_as(py::handle value, bool convert) {
    py::detail::make_caster<T> caster;
    if (!caster.load(value, convert)) return std::nullopt;
    return Target(py::detail::cast_op<T>(std::move(caster)));
}

// A joint vector, a Waypoint or a CartesianWaypoint, each first without
// conversions; with `convert`, then once more in the same order with them.
std::optional<Target> load_target(py::handle value, bool convert) {
    if (value.is_none()) return std::nullopt;
    for (bool const with_conversions : {false, true}) {
        if (with_conversions && !convert) break;
        if (auto target = load_as<std::vector<double>>(value, with_conversions)) return target;
        if (auto target = load_as<Waypoint>(value, with_conversions)) return target;
        if (auto target = load_as<CartesianWaypoint>(value, with_conversions)) return target;
    }
    return std::nullopt;
}

}  // namespace

}  // namespace velkor::python

namespace pybind11::detail {

template <>
struct type_caster<velkor::python::RobotKeyedTargets> {
    using Robots = make_caster<std::shared_ptr<velkor::Robot>>;

    // Robot registers after this class, so its caster's name would show the
    // C++ type in the signature: the Python name is spelled out.
    PYBIND11_TYPE_CASTER(velkor::python::RobotKeyedTargets,
                         const_name("dict[velkor.Robot, Union[list[float], ") +
                             make_caster<velkor::Waypoint>::name + const_name(", ") +
                             make_caster<velkor::CartesianWaypoint>::name + const_name("]]"));

    // One key or value that does not match leaves the whole dictionary unmatched.
    bool load(handle source, bool convert) {
        if (!PyDict_Check(source.ptr())) return false;
        velkor::python::RobotKeyedTargets loaded;
        for (auto item : reinterpret_borrow<dict>(source)) {
            Robots robot;
            if (item.first.is_none() || !robot.load(item.first, false)) return false;
            auto target = velkor::python::load_target(item.second, convert);
            if (!target) return false;
            auto const& shared = cast_op<std::shared_ptr<velkor::Robot> const&>(robot);
            loaded.entries.emplace(item.first.ptr(),
                                   velkor::python::RobotKeyedTargets::Entry{shared->name, std::move(*target)});
        }
        value = std::move(loaded);
        return true;
    }
};

}  // namespace pybind11::detail

namespace velkor::python {

namespace {

// Robots are named, not kept: of two robots with one name, the first entry
// in identity order stays.
MultiRobotPoint point_of(RobotKeyedTargets const& targets) {
    MultiRobotPoint point;
    for (auto const& [robot, entry] : targets.entries) point.map.emplace(entry.robot_name, entry.target);
    return point;
}

// Converts only a dictionary whose values fit without conversions; the
// constructor itself takes integer lists and frames as well.
PyObject* implicit_from_dict(PyObject* source, PyTypeObject* type) {
    static bool converting = false;
    if (converting) return nullptr;
    py::detail::make_caster<RobotKeyedTargets> caster;
    if (!caster.load(source, false)) return nullptr;
    converting = true;
    py::tuple arguments(1);
    arguments[0] = py::reinterpret_borrow<py::object>(source);
    PyObject* result = PyObject_Call(reinterpret_cast<PyObject*>(type), arguments.ptr(), nullptr);
    converting = false;
    if (result == nullptr) PyErr_Clear();
    return result;
}

}  // namespace

void bind_multi_robot_point(py::module_& module) {
    py::class_<MultiRobotPoint>(module, "MultiRobotPoint").def(py::init(&point_of), py::arg("map"));
    py::detail::get_type_info(typeid(MultiRobotPoint))->implicit_conversions.push_back(&implicit_from_dict);
}

}  // namespace velkor::python
