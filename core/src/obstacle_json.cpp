/*
 * Converts obstacles to and from JSON. Writing picks the "type" string and the shape's fields from
 * the variant held in `collision`; reading goes the other way, from "type" to a shape, then takes
 * the pose, flags and margin. Sizes are checked as the floats they are stored as, and a depth map
 * goes through validate_depth_map before it is kept. Reading fills the obstacle step by step, so
 * an exception can leave it partly updated.
 */
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "json_fields.hpp"
#include "velkor/error.hpp"
#include "velkor/json_util.hpp"
#include "velkor/obstacle.hpp"

namespace velkor {

namespace {

// Merges several lambdas into one callable, so that std::visit picks the one matching the held
// type. A shape without a lambda is a compile error.
template <class... Ts>
struct overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
overloaded(Ts...) -> overloaded<Ts...>;

// A shape size read from JSON: a finite number, not negative. Checked as
// the float it is stored in: 1e39 is a finite double but an infinite float.
// A missing key or a value that is no number is the JSON library's error.
float read_size(nlohmann::json const& g, char const* key, std::string const& what) {
    // number() refuses true and false, which a plain get<double>() would read as 1 and 0.
    double const value = detail::number(g.at(key));
    auto const size = detail::as_float(value);
    // The sign is tested on the double: -1e-60 rounds to a float zero and would slip past a test
    // of `size`. Zero itself is accepted.
    if (!std::isfinite(size) || value < 0.0) {
        throw VelkorError("obstacle", "The size '" + std::string(key) + "' of " + what +
                                          " must be a finite number that is not negative.");
    }
    return size;
}

// The depths of a depth map: rows of numbers.
std::vector<std::vector<double>> read_depths(nlohmann::json const& rows) {
    // Rows of unequal length pass here; validate_depth_map refuses them afterwards.
    std::vector<std::vector<double>> depths;
    for (auto const& row : detail::array(rows)) {
        auto& cells = depths.emplace_back();
        for (auto const& depth : detail::array(row)) cells.push_back(detail::number(depth));
    }
    return depths;
}

std::string describe(Obstacle const& obstacle) { return "obstacle '" + obstacle.name + "'"; }

}  // namespace

void to_json(nlohmann::json& j, Obstacle const& obstacle) {
    // An object passed in keeps its other keys; anything else is replaced by an empty object.
    if (!j.is_object()) j = nlohmann::json::object();
    j["class"] = "obstacle";
    Element::to_json(j, obstacle);
    j["color"] = obstacle.color;
    // A variant left without a value would make std::visit throw std::bad_variant_access, so it is
    // caught first with the library's own error.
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
                       // A single mesh is written under "visual", a list under "collision".
                       // from_json reads "collision" first and tells the two apart by whether it
                       // finds an array.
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
    Element::from_json(j, obstacle);
    obstacle.color = j.value("color", std::string("000000"));
    // "collision" wins over "visual"; with neither, the shape's fields are looked up beside
    // "type", as in {"type": "sphere", "radius": 0.1}.
    nlohmann::json const& g = j.contains("collision") ? j.at("collision") : j.contains("visual") ? j.at("visual") : j;
    // A missing type becomes "unknown", which matches no branch and ends in the error below.
    std::string const type = j.contains("type") ? j.at("type").get<std::string>() : std::string("unknown");
    // Built after Element::from_json has run, so that messages quote the name the obstacle has by
    // then.
    std::string const what = describe(obstacle);

    if (type == "box") {
        obstacle.collision = Box{read_size(g, "x", what), read_size(g, "y", what), read_size(g, "z", what)};
    } else if (type == "capsule") {
        obstacle.collision = Capsule{read_size(g, "radius", what), read_size(g, "length", what)};
    } else if (type == "convex") {
        std::vector<Convex> parts;
        // All elements are read into the same `parts`. The result stays a list even with one
        // element, so a list of one part is not turned into a single Convex.
        if (g.is_array()) {
            for (auto const& element : g) from_json(element, parts);
            if (j.contains("visual")) {
                FileReference visual;
                from_json(j.at("visual"), visual);
                obstacle.visual = visual;
            }
            obstacle.collision = std::move(parts);
        } else {
            from_json(g, parts);
            // One part is stored as a plain Convex, any other number as a list.
            if (parts.size() == 1) {
                obstacle.collision = std::move(parts.front());
            } else {
                obstacle.collision = std::move(parts);
            }
        }
    } else if (type == "cylinder") {
        obstacle.collision = Cylinder{read_size(g, "radius", what), read_size(g, "length", what)};
    } else if (type == "depth_map") {
        DepthMap map;
        map.depths = read_depths(g.at("depths"));
        map.x = read_size(g, "x", what);
        map.y = read_size(g, "y", what);
        // Not read with read_size, because a negative maximum depth is allowed. A value such as
        // 1e39 becomes an infinite float, which validate_depth_map refuses.
        map.max_depth = detail::as_float(detail::number(g.at("max_depth")));
        validate_depth_map(map, "of " + what);
        obstacle.collision = std::move(map);
    } else if (type == "sphere") {
        obstacle.collision = Sphere{read_size(g, "radius", what)};
    } else {
        throw VelkorError("environment", "Could not deserialize object of type '" + type + "'");
    }

    // The pose is required, whereas the flags default to true and the margin to zero.
    obstacle.origin = require_key(j, "origin", "environment", what).get<Frame>();
    require_rigid(obstacle.origin, "environment", "origin of " + what);
    obstacle.for_visual = j.value("for_visual", true);
    obstacle.for_collision = j.value("for_collision", true);
    float const safety_margin =
        j.contains("safety_margin") ? detail::as_float(detail::number(j.at("safety_margin"))) : 0.0f;
    // Only finiteness is demanded, so a negative margin is accepted. The test sees the float, so
    // 1e39 is refused.
    if (!std::isfinite(safety_margin)) {
        throw VelkorError("obstacle", "The key 'safety_margin' of " + what + " must be a finite number.");
    }
    obstacle.safety_margin = safety_margin;
}

}  // namespace velkor
