#include "velkor/camera.hpp"

#include <nlohmann/json.hpp>

#include "velkor/json_util.hpp"

namespace velkor {

Intrinsics::Intrinsics(double focal_length_x, double focal_length_y, double optical_center_x,
                       double optical_center_y, int width, int height)
    : focal_length_x(focal_length_x),
      focal_length_y(focal_length_y),
      optical_center_x(optical_center_x),
      optical_center_y(optical_center_y),
      width(width),
      height(height) {}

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

void Intrinsics::from_json(nlohmann::json const& j) {
    auto const get = [&](char const* key) -> nlohmann::json const& {
        return require_key(j, key, "environment", "camera intrinsics");
    };
    focal_length_x = get("focal_length_x").get<double>();
    focal_length_y = get("focal_length_y").get<double>();
    optical_center_x = get("optical_center_x").get<double>();
    optical_center_y = get("optical_center_y").get<double>();
    width = get("width").get<int>();
    height = get("height").get<int>();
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
    Element::to_json(j, camera);
}

void from_json(nlohmann::json const& j, Camera& camera) {
    Element::from_json(j, camera);
    if (j.contains("model")) camera.model = j.at("model").get<std::string>();
    camera.origin = require_key(j, "origin", "environment", "camera '" + camera.name + "'").get<Frame>();
    camera.intrinsics.from_json(j.contains("intrinsics") ? j.at("intrinsics") : j);
}

}  // namespace velkor
