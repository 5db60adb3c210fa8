#pragma once

#include <array>
#include <string>

#include <Eigen/Geometry>
#include <nlohmann/json_fwd.hpp>

namespace velkor {

// A rigid transform (pose): the full 4x4 homogeneous matrix, column-major.
// Euler angles (a, b, c) everywhere mean the rotation Rx(a)·Ry(b)·Rz(c).
class Frame : public Eigen::Isometry3d {
public:
    // Identity (the bottom row 0, 0, 0, 1 and an identity upper part).
    Frame();
    Frame(Eigen::Isometry3d const& other);

    static Frame Identity();
    static Frame from_matrix(std::array<double, 16> const& values);
    static Frame from_translation(double x, double y, double z);
    static Frame from_quaternion(double x, double y, double z, double qw, double qx, double qy, double qz);
    static Frame from_euler(double x, double y, double z, double a, double b, double c);
    static Frame x(double d);
    static Frame y(double d);
    static Frame z(double d);
    static Frame Rx(double angle);
    static Frame Ry(double angle);
    static Frame Rz(double angle);
    static Frame Rx(double cos, double sin);
    static Frame Ry(double cos, double sin);
    static Frame Rz(double cos, double sin);

    double translational_distance(Frame const& other) const;
    // The angle of the relative rotation, in [0, pi].
    double angular_distance(Frame const& other) const;
    // Slerp of the orientation and lerp of the position; t is not clamped.
    Frame interpolate(double t, Frame const& other) const;
    std::array<double, 16> to_matrix() const;
    // x, y, z, a, b, c with the rotation Rx(a)·Ry(b)·Rz(c).
    std::array<double, 6> to_euler() const;

    // How far from the world origin a placed thing may lie, in metres. Far
    // beyond any work cell; beyond it the collision library's geometric tests
    // lose all precision (and can stop converging).
    static constexpr double max_placement_distance = 1.0e4;

    // Whether the matrix places things rigidly: an orthonormal rotation with
    // determinant +1 (within 1e-5, so that a matrix written with six decimals
    // passes), the bottom row 0, 0, 0, 1 and a finite translation within
    // max_placement_distance of the origin.
    bool is_rigid() const;
};

// Refuses a frame that is not rigid where one must be: a VelkorError of
// `category` that names `what`.
void require_rigid(Frame const& frame, std::string const& category, std::string const& what);

void to_json(nlohmann::json& j, Frame const& frame);
// Reads the array of 16 numbers; a number that is not finite raises a
// VelkorError, since no frame holds one.
void from_json(nlohmann::json const& j, Frame& frame);

}  // namespace velkor
