#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "json_fields.hpp"
#include "velkor/error.hpp"
#include "velkor/json_util.hpp"
#include "velkor/obstacle.hpp"

namespace velkor {

namespace {

template <class... Ts>
struct overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
overloaded(Ts...) -> overloaded<Ts...>;

// A shape size read from JSON: a finite number, not negative. Checked as
// the float it is stored in: 1e39 is a finite double but an infinite float.
float read_size(detail::JsonFields const& g, char const* key, std::string const& what) {
    double const value = g.number(key);
    auto const size = detail::as_float(value);
    if (!std::isfinite(size) || value < 0.0) {
        throw VelkorError("obstacle", "The size '" + std::string(key) + "' of " + what +
                                          " must be a finite number that is not negative.");
    }
    return size;
}

// The depths of a depth map: rows of numbers.
std::vector<std::vector<double>> read_depths(detail::JsonFields const& g) {
    auto const& rows = g.at("depths");
    bool const ok = rows.is_array() && std::all_of(rows.begin(), rows.end(), [](auto const& row) {
                        return row.is_array() &&
                               std::all_of(row.begin(), row.end(), [](auto const& d) { return d.is_number(); });
                    });
    if (!ok) g.fail("depths", "an array of rows of numbers");
    return rows.get<std::vector<std::vector<double>>>();
}

// The object that holds a shape's sizes: `key` names where it stands in the
// obstacle ("collision" or "visual"), or is empty for the flat form.
detail::JsonFields shape_fields(detail::JsonFields const& obstacle, nlohmann::json const& g, std::string const& key,
                                std::string const& what) {
    if (!key.empty() && !g.is_object()) obstacle.fail(key, "an object holding the shape's sizes");
    return detail::JsonFields(g, "obstacle", what);
}

Frame read_origin(nlohmann::json const& j, detail::JsonFields const& read, std::string const& what) {
    auto const& value = require_key(j, "origin", "environment", what);
    bool const ok = value.is_array() && value.size() == 16 &&
                    std::all_of(value.begin(), value.end(), [](auto const& v) { return v.is_number(); });
    if (!ok) read.fail("origin", "a frame (an array of 16 numbers)");
    return value.get<Frame>();
}

std::string describe(Obstacle const& obstacle) { return "obstacle '" + obstacle.name + "'"; }

}  // namespace

void to_json(nlohmann::json& j, Obstacle const& obstacle) {
    if (!j.is_object()) j = nlohmann::json::object();
    j["class"] = "obstacle";
    Element::to_json(j, obstacle);
    j["color"] = obstacle.color;
    if (obstacle.collision.valueless_by_exception()) {
        throw VelkorError("environment", "Could not serialize object of unknown type.");
    }
    std::visit(overloaded{
                   [&](Box const& s) {
                       j["type"] = "box";
                       j["visual"] = {{"x", double(s.x)}, {"y", double(s.y)}, {"z", double(s.z)}};
                   },
                   [&](Capsule const& s) {
                       j["type"] = "capsule";
                       j["visual"] = {{"radius", double(s.radius)}, {"length", double(s.length)}};
                   },
                   [&](Convex const& s) {
                       j["type"] = "convex";
                       to_json(j["visual"], s);
                   },
                   [&](std::vector<Convex> const& s) {
                       j["type"] = "convex";
                       j["collision"] = convex_list_to_json(s);
                       if (obstacle.visual) to_json(j["visual"], *obstacle.visual);
                   },
                   [&](Cylinder const& s) {
                       j["type"] = "cylinder";
                       j["visual"] = {{"radius", double(s.radius)}, {"length", double(s.length)}};
                   },
                   [&](DepthMap const& s) {
                       j["type"] = "depth_map";
                       j["visual"] = {{"depths", s.depths},
                                      {"x", double(s.x)},
                                      {"y", double(s.y)},
                                      {"max_depth", double(s.max_depth)}};
                   },
                   [&](Sphere const& s) {
                       j["type"] = "sphere";
                       j["visual"] = {{"radius", double(s.radius)}};
                   },
               },
               obstacle.collision);
    j["origin"] = obstacle.origin;
    j["for_visual"] = obstacle.for_visual;
    j["for_collision"] = obstacle.for_collision;
    j["safety_margin"] = static_cast<double>(obstacle.safety_margin);
}

void from_json(nlohmann::json const& j, Obstacle& obstacle) {
    // The name first: the messages about the other keys give it.
    detail::JsonFields const unnamed(j, "obstacle", "an obstacle");
    unnamed.string_or("name", "");
    unnamed.require_strings("tags");
    Element::from_json(j, obstacle);
    std::string const what = describe(obstacle);
    detail::JsonFields const read(j, "obstacle", what);

    obstacle.color = read.string_or("color", "000000");
    std::string const key = j.contains("collision") ? "collision" : j.contains("visual") ? "visual" : "";
    nlohmann::json const& g = key.empty() ? j : j.at(key);
    std::string const type = read.string_or("type", "unknown");

    if (type == "box") {
        auto const sizes = shape_fields(read, g, key, what);
        obstacle.collision = Box{read_size(sizes, "x", what), read_size(sizes, "y", what), read_size(sizes, "z", what)};
    } else if (type == "capsule") {
        auto const sizes = shape_fields(read, g, key, what);
        obstacle.collision = Capsule{read_size(sizes, "radius", what), read_size(sizes, "length", what)};
    } else if (type == "convex") {
        std::vector<Convex> parts;
        if (g.is_array()) {
            for (auto const& element : g) from_json(element, parts);
            if (j.contains("visual")) {
                if (!j.at("visual").is_object()) read.fail("visual", "a mesh file reference (a JSON object)");
                FileReference visual;
                from_json(j.at("visual"), visual);
                obstacle.visual = visual;
            }
            obstacle.collision = std::move(parts);
        } else {
            from_json(g, parts);
            if (parts.size() == 1) {
                obstacle.collision = std::move(parts.front());
            } else {
                obstacle.collision = std::move(parts);
            }
        }
    } else if (type == "cylinder") {
        auto const sizes = shape_fields(read, g, key, what);
        obstacle.collision = Cylinder{read_size(sizes, "radius", what), read_size(sizes, "length", what)};
    } else if (type == "depth_map") {
        auto const sizes = shape_fields(read, g, key, what);
        DepthMap map;
        map.depths = read_depths(sizes);
        map.x = read_size(sizes, "x", what);
        map.y = read_size(sizes, "y", what);
        map.max_depth = detail::as_float(sizes.number("max_depth"));
        validate_depth_map(map, "of " + what);
        obstacle.collision = std::move(map);
    } else if (type == "sphere") {
        obstacle.collision = Sphere{read_size(shape_fields(read, g, key, what), "radius", what)};
    } else {
        throw VelkorError("environment", "Could not deserialize object of type '" + type + "'");
    }

    obstacle.origin = read_origin(j, read, what);
    require_rigid(obstacle.origin, "environment", "origin of " + what);
    obstacle.for_visual = read.boolean_or("for_visual", true);
    obstacle.for_collision = read.boolean_or("for_collision", true);
    auto const safety_margin = detail::as_float(read.number_or("safety_margin", 0.0));
    if (!std::isfinite(safety_margin)) read.fail("safety_margin", "a finite number");
    obstacle.safety_margin = safety_margin;
}

}  // namespace velkor
