#pragma once

#include <array>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <nlohmann/json_fwd.hpp>

namespace velkor {

// A Cartesian velocity: linear part (vx, vy, vz) first, then angular (wx, wy, wz).
class Twist : public Eigen::Matrix<double, 6, 1> {
public:
    using Vector6d = Eigen::Matrix<double, 6, 1>;

    Twist();
    Twist(double vx, double vy, double vz, double wx, double wy, double wz);
    Twist(std::array<double, 6> const& values);
    Twist(Vector6d const& values);

    Eigen::Vector3d linear() const { return head<3>(); }
    Eigen::Vector3d angular() const { return tail<3>(); }

    Twist operator+(Twist const& other) const;
    // The same motion seen at point p and rotated by R: (R·(v − p × w), R·w).
    Twist transform(Eigen::Matrix3d const& R, Eigen::Vector3d const& p) const;
    // Cross product of motion vectors: (w × v' + v × w', w × w').
    Twist cross(Twist const& other) const;
    std::array<double, 6> to_array() const;
};

void to_json(nlohmann::json& j, Twist const& twist);
void from_json(nlohmann::json const& j, Twist& twist);

}  // namespace velkor
