/*
 * Converts the variants `ExactPoint` and `Point` to and from JSON. Writing visits the variant,
 * lets the `write_form` overload of the held type add the keys that tell its kind, and finishes
 * with the class. Reading goes the other way, from "type" to "points" or "space", and so picks the
 * type to build. Entries of a multi-robot point pass through the same functions, one level deep.
 */
#include "velkor/targets/point.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "velkor/error.hpp"
#include "velkor/json_util.hpp"

namespace velkor {

namespace {

using nlohmann::json;

// Merges several lambdas into one visitor by inheriting the call operator of each; the deduction
// guide below lets `Overloaded{...}` work out the types.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

char const* const exact_what = "exact point";
char const* const point_what = "point";

[[noreturn]] void invalid_value(char const* key, json const& value, char const* what) {
    throw VelkorError("environment", "Invalid value '" + json_excerpt(value) + "' of key '" + key + "' in " + what + ".");
}

// The bare form of one target with the keys that tell its kind.
void write_form(json& j, std::vector<double> const& position) {
    // A bare joint vector is written as a full waypoint, so it comes back as a `Waypoint` and not
    // as a vector. The assignment replaces the whole of `j` and must come before the added keys,
    // here and in the other overloads.
    j = Waypoint(position);
    j["type"] = "waypoint";
    j["space"] = "joint";
}
void write_form(json& j, Waypoint const& waypoint) {
    j = waypoint;
    j["type"] = "waypoint";
    j["space"] = "joint";
}
void write_form(json& j, CartesianWaypoint const& waypoint) {
    j = waypoint;
    j["type"] = "waypoint";
    j["space"] = "cartesian";
}
void write_form(json& j, MultiRobotPoint const& point) {
    j = point;
    // No "space" is written: `read_waypoint` recognises this form by its "points" before it asks
    // for a space.
    j["type"] = "waypoint";
}
void write_form(json& j, Region const& region) {
    j = region;
    j["type"] = "region";
    j["space"] = "joint";
}
void write_form(json& j, CartesianRegion const& region) {
    j = region;
    j["type"] = "region";
    j["space"] = "cartesian";
}

template <class Variant>
void write_point(json& j, Variant const& point) {
    std::visit([&](auto const& target) { write_form(j, target); }, point);
    j["class"] = "point";
}

// A "waypoint" document: a multi-robot point when it has "points", else by "space".
ExactPoint read_waypoint(json const& j, char const* what) {
    if (j.contains("points")) return j.get<MultiRobotPoint>();
    auto const& space = require_key(j, "space", "environment", what);
    // Comparing the JSON value itself means that a "space" that is no string, such as 3, matches
    // neither name and ends in `invalid_value`.
    if (space == "joint") {
        Waypoint waypoint(0);
        from_json(j, waypoint);
        return waypoint;
    }
    if (space == "cartesian") return j.get<CartesianWaypoint>();
    invalid_value("space", space, what);
}

Point read_region(json const& j, char const* what) {
    auto const& space = require_key(j, "space", "environment", what);
    if (space == "joint") return j.get<Region>();
    if (space == "cartesian") return j.get<CartesianRegion>();
    invalid_value("space", space, what);
}

}  // namespace

void to_json(json& j, MultiRobotPoint const& point) {
    // Starts as an object, not null, so a point without entries is written as {}.
    json points = json::object();
    for (auto const& [arm, target] : point.map) {
        // Wrapping the entry in an `ExactPoint` gives it the same "type", "space" and "class" keys
        // as a point on its own, which reading it back relies on.
        std::visit([&](auto const& value) { write_point(points[arm], ExactPoint(value)); }, target);
    }
    j = json{{"points", std::move(points)}};
}

// An item of a multi-robot point that is itself one: refused before it is
// read, so that nested points never recurse (and are never silently lost).
bool is_multi_robot_form(json const& item) {
    // `value` throws on anything but an object, so `is_object` has to be tested first. An item
    // with "points" but another type is not caught here; the `ExactPoint` reader refuses it by its
    // type.
    return item.is_object() && item.contains("points") && item.value("type", json()) == "waypoint";
}

void from_json(json const& j, MultiRobotPoint& point) {
    auto const& points = require_key(j, "points", "environment", "multi-robot point");
    // Entries already in the map are kept, also under a key the document names.
    auto const add = [&](std::string const& arm, json const& item) {
        if (is_multi_robot_form(item)) {
            throw VelkorError("environment", "The entry '" + arm +
                                                 "' of a multi-robot point cannot be another multi-robot point.");
        }
        // The empty branch is there because the visitor must accept every alternative, and the map
        // cannot store this one. It is not reached, as the check above has already refused such
        // items.
        std::visit(Overloaded{[&](MultiRobotPoint const&) {},
                              [&](auto const& target) { point.map.emplace(arm, target); }},
                   item.get<ExactPoint>());
    };
    if (points.is_object()) {
        for (auto const& [arm, item] : points.items()) add(arm, item);
    } else if (points.is_array()) {
        // Array entries are named by their index: two items become the arms "0" and "1". A null
        // "points" adds nothing.
        for (std::size_t i = 0; i < points.size(); ++i) add(std::to_string(i), points[i]);
    } else if (!points.is_null()) {
        invalid_value("points", points, "multi-robot point");
    }
}

void to_json(json& j, ExactPoint const& point) { write_point(j, point); }

void from_json(json const& j, ExactPoint& point) {
    auto const& type = require_key(j, "type", "environment", exact_what);
    // An exact point admits no regions, so "region" is refused here although `Point` accepts it.
    if (type != "waypoint") invalid_value("type", type, exact_what);
    point = read_waypoint(j, exact_what);
}

void to_json(json& j, Point const& point) { write_point(j, point); }

void from_json(json const& j, Point& point) {
    auto const& type = require_key(j, "type", "environment", point_what);
    if (type == "waypoint") {
        // `read_waypoint` returns an `ExactPoint`, a different variant from `Point`, so the held
        // target is taken out and moved across.
        std::visit([&](auto&& target) { point = std::move(target); }, read_waypoint(j, point_what));
    } else if (type == "region") {
        point = read_region(j, point_what);
    } else {
        invalid_value("type", type, point_what);
    }
}

}  // namespace velkor
