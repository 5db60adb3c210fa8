#pragma once

#include <string>

#include <Eigen/Core>
#include <nlohmann/json_fwd.hpp>

#include "velkor/element.hpp"

namespace velkor {

// Pinhole intrinsics. A default-constructed value holds zeros.
struct Intrinsics {
    double focal_length_x = 0.0;
    double focal_length_y = 0.0;
    double optical_center_x = 0.0;
    double optical_center_y = 0.0;
    int width = 0;
    int height = 0;

    Intrinsics() = default;
    Intrinsics(double focal_length_x, double focal_length_y, double optical_center_x, double optical_center_y,
               int width, int height);

    Eigen::Matrix3d as_matrix() const;
    void to_json(nlohmann::json& j) const;
    // Every key is required; a missing one raises a VelkorError naming it.
    void from_json(nlohmann::json const& j);
};

struct Camera : Element {
    std::string model;
    Intrinsics intrinsics;

    Camera() = default;
    Camera(std::string const& model, std::string const& name, Frame const& origin, Intrinsics const& intrinsics);
};

void to_json(nlohmann::json& j, Camera const& camera);
void from_json(nlohmann::json const& j, Camera& camera);

}  // namespace velkor
