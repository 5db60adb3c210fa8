/*
 * Supplies what path types share: geometry helpers and the input checks that come before sampling.
 * LinearPath shows the order: check_sampling first, then step_count on duration over delta_time.
 */
#include "velkor/motions/path_type.hpp"

#include <cmath>
#include <string>

#include "velkor/error.hpp"

namespace velkor {

std::optional<Frame> PathType::end_frame() const { return std::nullopt; }

// Follows the right-hand rule: (0,0,0), (1,0,0), (0,1,0) give (0,0,1), and swapping b and c flips
// it. Points on one line give zero, not a unit vector.
Eigen::Vector3d PathType::plane_normal(Frame const& a, Frame const& b, Frame const& c) {
    Eigen::Vector3d const n = (b.translation() - a.translation()).cross(c.translation() - a.translation());
    if (n.squaredNorm() > 0.0) return n / n.norm();
    return Eigen::Vector3d::Zero();
}

// Expects a unit axis, as nothing is normalised here. The negated sine sets the direction: 90
// degrees about z takes (1,0,0) to (0,-1,0).
Eigen::Matrix3d PathType::rotation_matrix(Eigen::Vector3d const& axis, double angle) {
    double const w = std::cos(angle / 2.0);
    double const sine = -std::sin(angle / 2.0);
    double const x = sine * axis.x();
    double const y = sine * axis.y();
    double const z = sine * axis.z();
    Eigen::Matrix3d m;
    m << w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y),  //
        2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x),   //
        2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z;
    return m;
}

void PathType::check_sampling(double velocity, double delta_time) {
    // Written as a negated comparison so that NaN is refused too.
    if (!(velocity > 0.0) || !std::isfinite(velocity)) {
        throw VelkorError("planner", "Cannot sample a path at velocity '" + format_vector({velocity}, 6) +
                                         "', expected a positive velocity.");
    }
    if (!(delta_time > 0.0) || !std::isfinite(delta_time)) {
        throw VelkorError("planner", "Cannot sample a path with delta_time '" + format_vector({delta_time}, 6) +
                                         "', expected a positive delta_time.");
    }
}

int PathType::step_count(double steps) {
    // NaN would pass the comparison below, and casting it to int is undefined. Fractions are
    // dropped: 10.9 steps give 10.
    if (std::isnan(steps)) throw VelkorError("planner", "Cannot sample a path of undefined length.");
    if (steps >= double(max_frames)) {
        throw VelkorError("planner", "Sampling the path would need more than '" + std::to_string(max_frames) +
                                         "' frames, use a higher velocity or delta_time.");
    }
    return static_cast<int>(steps);
}

}  // namespace velkor
