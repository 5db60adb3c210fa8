#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include <pybind11/pybind11.h>

#include "velkor/element.hpp"
#include "velkor/obstacle.hpp"

namespace velkor::python {

namespace py = pybind11;

// Members of a bound class type (a shape inside an obstacle, a waypoint
// inside a motion, a frame of a path) read as views: Python objects that refer
// to the member inside its owner and keep the owner alive, so that a change
// made through one changes the owner, and a later assignment to the member
// shows in it.
//
// A view is a plain object of its class (it pickles, copies and converts like
// any other) that points into the owner. It stays valid while the member keeps
// its place: assigning a value of the same kind (the same alternative of a
// union, an optional that stays set, a list of the same length) assigns in
// place, and the view shows the new value. Where the member's storage goes (a
// union takes another alternative, an optional is cleared, a list changes its
// length), every view into that storage is first given its own copy of what it
// showed: it keeps that value, no longer connected to the owner, instead of
// referring to memory that is gone. Views created by plain read-write
// properties inside the storage (the origin of a waypoint read from a motion's
// start) are found and detached the same way, since the search goes by address.
// Every setter of a viewed member therefore assigns through assign_member; no
// library call that Python can make on an existing object re-shapes one.

// A stretch of memory whose objects are about to be destroyed.
struct Storage {
    char const* begin;
    char const* end;
};
using Storages = std::vector<Storage>;

// Gives every Python object that refers to an object lying wholly inside one
// of the storages its own copy of that object.
void detach_views(Storages const& storages);

// The storage of an object and whatever storage of its own a view can reach
// into (the meshes of an obstacle's list of meshes, the items of a list).
template <typename T>
void add_storage(Storages& storages, T const& object);
template <typename T>
void add_owned_storage(Storages& storages, T const& object);
template <typename T>
void add_owned_storage(Storages& storages, std::vector<T> const& items);
template <typename T>
void add_owned_storage(Storages& storages, std::optional<T> const& value);
template <typename... T>
void add_owned_storage(Storages& storages, std::variant<T...> const& value);
void add_owned_storage(Storages& storages, Obstacle const& obstacle);

template <typename T>
void add_storage(Storages& storages, T const& object) {
    auto const* begin = reinterpret_cast<char const*>(&object);
    storages.push_back({begin, begin + sizeof(T)});
    add_owned_storage(storages, object);
}

// Everything else keeps what it owns (numbers, names, joint lists) out of reach of views.
template <typename T>
void add_owned_storage(Storages&, T const&) {}

template <typename T>
void add_owned_storage(Storages& storages, std::vector<T> const& items) {
    auto const* begin = reinterpret_cast<char const*>(items.data());
    storages.push_back({begin, begin + items.size() * sizeof(T)});
    for (auto const& item : items) add_owned_storage(storages, item);
}

template <typename T>
void add_owned_storage(Storages& storages, std::optional<T> const& value) {
    if (value) add_owned_storage(storages, *value);
}

template <typename... T>
void add_owned_storage(Storages& storages, std::variant<T...> const& value) {
    std::visit([&storages](auto const& held) { add_owned_storage(storages, held); }, value);
}

inline void add_owned_storage(Storages& storages, Obstacle const& obstacle) {
    add_owned_storage(storages, obstacle.collision);
}

// Detaches the views whose storage an assignment of `value` to `member` would
// destroy; what survives the assignment is left for the views to follow.
template <typename T>
void detach_views_of_lost_storage(T const& member, T const& value);
template <typename T>
void detach_views_of_lost_storage(std::vector<T> const& member, std::vector<T> const& value);
template <typename T>
void detach_views_of_lost_storage(std::optional<T> const& member, std::optional<T> const& value);
template <typename... T>
void detach_views_of_lost_storage(std::variant<T...> const& member, std::variant<T...> const& value);
void detach_views_of_lost_storage(Obstacle const& member, Obstacle const& value);
void detach_views_of_lost_storage(Convex const& member, Convex const& value);

// Plain values: assigning one keeps every part of it in place.
template <typename T>
void detach_views_of_lost_storage(T const&, T const&) {}

template <typename T>
void detach_views_of_lost_storage(std::vector<T> const& member, std::vector<T> const& value) {
    if (member.size() != value.size()) {
        Storages storages;
        add_owned_storage(storages, member);
        detach_views(storages);
        return;
    }
    for (std::size_t i = 0; i < member.size(); ++i) detach_views_of_lost_storage(member[i], value[i]);
}

template <typename T>
void detach_views_of_lost_storage(std::optional<T> const& member, std::optional<T> const& value) {
    if (member && value) {
        detach_views_of_lost_storage(*member, *value);
    } else if (member) {
        Storages storages;
        add_storage(storages, *member);
        detach_views(storages);
    }
}

template <typename... T>
void detach_views_of_lost_storage(std::variant<T...> const& member, std::variant<T...> const& value) {
    if (member.index() != value.index()) {
        Storages storages;
        add_storage(storages, member);
        detach_views(storages);
        return;
    }
    std::visit(
        [](auto const& held, auto const& given) {
            if constexpr (std::is_same_v<decltype(held), decltype(given)>) detach_views_of_lost_storage(held, given);
        },
        member, value);
}

inline void detach_views_of_lost_storage(Obstacle const& member, Obstacle const& value) {
    detach_views_of_lost_storage(member.collision, value.collision);
}

inline void detach_views_of_lost_storage(Convex const& member, Convex const& value) {
    detach_views_of_lost_storage(member.file_reference, value.file_reference);
}

// Assigns a copy of `value` to a member that views may refer to. A union of
// the same alternative, an optional that stays set and a list of the same
// length are assigned in place (the standard library's copy assignments of
// these keep their storage), so their views show the new value.
template <typename T>
void assign_member(T& member, T const& value) {
    detach_views_of_lost_storage(member, value);
    member = value;
}

// A list of the same length item by item, so that each item keeps its place.
template <typename T>
void assign_member(std::vector<T>& member, std::vector<T> const& value) {
    if (member.size() != value.size()) {
        detach_views_of_lost_storage(member, value);
        member = value;
        return;
    }
    for (std::size_t i = 0; i < member.size(); ++i) assign_member(member[i], value[i]);
}

// The view of `member` inside the Python object `owner`, whose C++ type is
// `Owner`. Classes shared by pointer (the elements: obstacles, waypoints,
// regions) get a pointer that shares the ownership of an owner held by a
// shared pointer, so that calls taking a shared element take a view too;
// otherwise the view keeps the Python owner alive.
template <typename Owner, typename T>
py::object member_view(py::handle owner, T& member);
// A joint position is a list: a new one on every read.
template <typename Owner>
py::object member_view(py::handle owner, std::vector<double>& joints);
// Any other list: a new list whose items are views.
template <typename Owner, typename T>
py::object member_view(py::handle owner, std::vector<T>& items);
// The alternative a union holds.
template <typename Owner, typename... T>
py::object member_view(py::handle owner, std::variant<T...>& value);
// None, or a view of the value an optional holds.
template <typename Owner, typename T>
py::object member_view(py::handle owner, std::optional<T>& value);

template <typename Owner, typename T>
py::object member_view(py::handle owner, T& member) {
    if constexpr (std::is_base_of_v<Element, T>) {
        try {
            auto const shared = owner.cast<std::shared_ptr<Owner>>();
            return py::cast(std::shared_ptr<T>(shared, &member));
        } catch (py::cast_error const&) {
            // An owner that Python refers to without holding it: a plain view.
        }
    }
    return py::cast(&member, py::return_value_policy::reference_internal, owner);
}

template <typename Owner>
py::object member_view(py::handle, std::vector<double>& joints) {
    return py::cast(joints);
}

template <typename Owner, typename T>
py::object member_view(py::handle owner, std::vector<T>& items) {
    py::list views;
    for (auto& item : items) views.append(member_view<Owner>(owner, item));
    return views;
}

template <typename Owner, typename... T>
py::object member_view(py::handle owner, std::variant<T...>& value) {
    return std::visit([owner](auto& held) { return member_view<Owner>(owner, held); }, value);
}

template <typename Owner, typename T>
py::object member_view(py::handle owner, std::optional<T>& value) {
    if (!value) return py::none();
    return member_view<Owner>(owner, *value);
}

}  // namespace velkor::python
