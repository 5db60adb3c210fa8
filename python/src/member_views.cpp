#include "member_views.hpp"

#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>

#include "velkor/convex.hpp"
#include "velkor/frame.hpp"
#include "velkor/motions/linear_section.hpp"
#include "velkor/targets/point.hpp"

namespace velkor::python {

namespace {

using ValueAndHolder = py::detail::value_and_holder;
using Detach = void (*)(ValueAndHolder&);

// Points the Python object at a copy of the object it refers to, held the way
// its class holds the objects it owns. The binding library keeps its objects
// by address, so the object is registered anew under the copy's address.
template <typename T>
void give_own_copy(ValueAndHolder& view) {
    auto* copy = new T(*view.value_ptr<T>());
    py::detail::deregister_instance(view.inst, view.value_ptr(), view.type);
    if (view.holder_constructed()) {
        // Only a shared pointer that shares its owner's ownership: a view
        // holding its value alone would not lie inside another object.
        std::destroy_at(&view.holder<std::shared_ptr<T>>());
        view.set_holder_constructed(false);
    }
    view.value_ptr() = copy;
    if (view.type->default_holder) {
        new (&view.holder<std::unique_ptr<T>>()) std::unique_ptr<T>(copy);
    } else {
        new (&view.holder<std::shared_ptr<T>>()) std::shared_ptr<T>(copy);
    }
    view.set_holder_constructed(true);
    view.inst->owned = true;
    py::detail::register_instance(view.inst, copy, view.type);
}

template <typename T>
std::pair<std::type_index const, Detach> detacher() {
    return {std::type_index(typeid(T)), &give_own_copy<T>};
}

// Every class of which a view can lie inside a member that is viewed.
std::unordered_map<std::type_index, Detach> const& detachers() {
    static std::unordered_map<std::type_index, Detach> const table{
        detacher<Frame>(),
        detacher<Box>(),
        detacher<Capsule>(),
        detacher<Convex>(),
        detacher<FileReference>(),
        detacher<Cylinder>(),
        detacher<DepthMap>(),
        detacher<Sphere>(),
        detacher<Obstacle>(),
        detacher<Waypoint>(),
        detacher<CartesianWaypoint>(),
        detacher<MultiRobotPoint>(),
        detacher<Region>(),
        detacher<CartesianRegionBound>(),
        detacher<CartesianRegion>(),
        detacher<LinearSection>(),
    };
    return table;
}

// The object a Python object of a bound class holds (its classes derive from
// one bound class each, so there is one).
ValueAndHolder value_of(py::detail::instance* instance) {
    py::detail::values_and_holders values(instance);
    if (values.begin() == values.end()) return {};
    return *values.begin();
}

// Whether `size` bytes at `begin` lie inside one of the storages; without a
// size, whether `begin` does.
bool lies_inside(char const* begin, std::size_t size, Storages const& storages) {
    for (auto const& storage : storages) {
        if (begin >= storage.begin && begin + size <= storage.end && begin < storage.end) return true;
    }
    return false;
}

}  // namespace

// The views are found in the binding library's registry of the objects it
// hands out, by address: that finds the views made by plain read-write
// properties of a view as well. The search runs only when storage goes.
void detach_views(Storages const& storages) {
    // Collected first: detaching changes the registry being searched. The
    // references keep every view alive until all are detached.
    std::vector<py::object> views;
    std::unordered_set<py::detail::instance*> seen;
    for (auto const& [address, instance] : py::detail::get_internals().registered_instances) {
        auto const* begin = static_cast<char const*>(address);
        if (!lies_inside(begin, 0, storages)) continue;
        auto view = value_of(instance);
        // An object is registered under the addresses of its bases as well; its own is the one that counts.
        if (view.type == nullptr || view.value_ptr() != address) continue;
        if (!lies_inside(begin, view.type->type_size, storages)) continue;
        if (!seen.insert(instance).second) continue;
        if (!detachers().contains(std::type_index(*view.type->cpptype))) {
            throw std::logic_error(std::string("velkor: no copy is known for a view of the type ") +
                                   view.type->cpptype->name());
        }
        views.push_back(py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(instance)));
    }
    for (auto const& object : views) {
        auto* instance = reinterpret_cast<py::detail::instance*>(object.ptr());
        auto view = value_of(instance);
        detachers().at(std::type_index(*view.type->cpptype))(view);
    }
}

}  // namespace velkor::python
