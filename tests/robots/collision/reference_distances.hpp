#pragma once

// Distances computed from first principles, against which the collision
// library's answers are checked.

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>

namespace velkor::testing {

// Distance from p to the segment a-b.
inline double point_segment(Eigen::Vector3d const& p, Eigen::Vector3d const& a, Eigen::Vector3d const& b) {
    Eigen::Vector3d const ab = b - a;
    double const t = std::clamp((p - a).dot(ab) / ab.squaredNorm(), 0.0, 1.0);
    return (p - (a + t * ab)).norm();
}

// Distance from p to the triangle a, b, c.
inline double point_triangle(Eigen::Vector3d const& p, Eigen::Vector3d const& a, Eigen::Vector3d const& b,
                             Eigen::Vector3d const& c) {
    Eigen::Vector3d const n = (b - a).cross(c - a).normalized();
    Eigen::Vector3d const projected = p - n * n.dot(p - a);
    auto const inside = [&](Eigen::Vector3d const& u, Eigen::Vector3d const& v) {
        return (v - u).cross(projected - u).dot(n) >= 0;
    };
    if (inside(a, b) && inside(b, c) && inside(c, a)) return std::abs(n.dot(p - a));
    return std::min({point_segment(p, a, b), point_segment(p, b, c), point_segment(p, c, a)});
}

}  // namespace velkor::testing
