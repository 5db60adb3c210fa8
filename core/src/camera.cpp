/*
 * Turns a camera and its intrinsics into JSON and back, and gives the intrinsics as a 3x3 matrix.
 * Writing nests the intrinsics under a key of their own; reading takes them from there or, without
 * that key, from the camera object itself. Name and tags go through Element in both directions,
 * and width and height read from JSON pass through pixel_count before they are stored.
 */
#include "velkor/camera.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "velkor/error.hpp"
#include "velkor/json_util.hpp"

namespace velkor {

namespace {

// A pixel count must be a whole number an int holds: converting a fraction or
// a number like 1e25 would silently give another size (or be undefined). Other
// kinds of value keep the JSON library's type error.
int pixel_count(nlohmann::json const& value, char const* key) {
    // Reading an int, the library would take true as 1 and false as 0; a
    // value that is no number gets the library's type error, as a double does.
    if (!value.is_number()) (void)value.get<double>();
    constexpr auto lowest = std::numeric_limits<int>::min();
    constexpr auto highest = std::numeric_limits<int>::max();
    bool fits = true;
    // The unsigned case must come first, because is_number_integer() is also true of unsigned
    // values: read as a signed 64-bit number, 18446744073709551615 would become -1 and pass the
    // range test.
    if (value.is_number_unsigned()) {
        fits = value.get<std::uint64_t>() <= static_cast<std::uint64_t>(highest);
    } else if (value.is_number_integer()) {
        auto const n = value.get<std::int64_t>();
        fits = n >= lowest && n <= highest;
    } else if (value.is_number_float()) {
        auto const x = value.get<double>();
        // 640.0 passes and 640.5 does not. Both limits of int are exact as doubles, so the
        // comparison loses nothing.
        fits = std::isfinite(x) && x == std::floor(x) && x >= lowest && x <= highest;
    }
    if (!fits) {
        throw VelkorError("environment", std::string("The camera's ") + key +
                                             " must be a whole number of pixels, not " + json_excerpt(value) + ".");
    }
    return value.get<int>();
}

}  // namespace

Intrinsics::Intrinsics(double focal_length_x, double focal_length_y, double optical_center_x,
                       double optical_center_y, int width, int height)
    : focal_length_x(focal_length_x),
      focal_length_y(focal_length_y),
      optical_center_x(optical_center_x),
      optical_center_y(optical_center_y),
      width(width),
      height(height) {}

// The comma initializer fills row by row: focal lengths on the diagonal, optical centre in the
// last column. The image size plays no part.
Eigen::Matrix3d Intrinsics::as_matrix() const {
    Eigen::Matrix3d m;
    m << focal_length_x, 0, optical_center_x, 0, focal_length_y, optical_center_y, 0, 0, 1;
    return m;
}

void Intrinsics::to_json(nlohmann::json& j) const {
    j = nlohmann::json{{"focal_length_x", focal_length_x},     {"focal_length_y", focal_length_y},
                       {"optical_center_x", optical_center_x}, {"optical_center_y", optical_center_y},
                       {"width", width},                       {"height", height}};
}

// Fields are assigned one after another, so a throw at a later key leaves the earlier ones already
// replaced.
void Intrinsics::from_json(nlohmann::json const& j) {
    auto const get = [&](char const* key) -> nlohmann::json const& {
        return require_key(j, key, "environment", "camera intrinsics");
    };
    focal_length_x = get("focal_length_x").get<double>();
    focal_length_y = get("focal_length_y").get<double>();
    optical_center_x = get("optical_center_x").get<double>();
    optical_center_y = get("optical_center_y").get<double>();
    width = pixel_count(get("width"), "width");
    height = pixel_count(get("height"), "height");
}

Camera::Camera(std::string const& model, std::string const& name, Frame const& origin, Intrinsics const& intrinsics)
    : model(model), intrinsics(intrinsics) {
    this->name = name;
    this->origin = origin;
}

void to_json(nlohmann::json& j, Camera const& camera) {
    nlohmann::json intrinsics;
    camera.intrinsics.to_json(intrinsics);
    j = nlohmann::json{{"class", "camera"},
                       {"model", camera.model},
                       {"origin", camera.origin},
                       {"intrinsics", std::move(intrinsics)}};
    // Must follow the assignment above, which replaces the whole of j and would wipe out the name
    // and tags added here.
    Element::to_json(j, camera);
}

void from_json(nlohmann::json const& j, Camera& camera) {
    // Read first because the error for a missing origin quotes the camera's name.
    Element::from_json(j, camera);
    if (j.contains("model")) camera.model = j.at("model").get<std::string>();
    camera.origin = require_key(j, "origin", "environment", "camera '" + camera.name + "'").get<Frame>();
    camera.intrinsics.from_json(j.contains("intrinsics") ? j.at("intrinsics") : j);
}

}  // namespace velkor
