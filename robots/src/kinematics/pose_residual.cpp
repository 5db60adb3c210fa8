/*
 * Turns two poses into a six-vector error: the position difference, then the rotation from target
 * to current as axis times angle, both in the frame the poses are given in.
 */
#include "velkor/kinematics/pose_residual.hpp"

#include <cmath>

namespace velkor::kinematics {

namespace {
constexpr double epsilon = 2.220446049250313e-16;
}  // namespace

Eigen::Matrix<double, 6, 1> pose_residual(Frame const& current, Frame const& target) {
    Eigen::Matrix3d const Rt = target.linear();
    Eigen::Matrix3d const M = Rt.transpose() * current.linear();

    // Unit quaternion of M by the trace method.
    double w = 0.0;
    Eigen::Vector3d v;
    double const trace = M.trace();
    if (trace > 0.0) {
        double const s = std::sqrt(trace + 1.0);
        w = 0.5 * s;
        v = Eigen::Vector3d(M(2, 1) - M(1, 2), M(0, 2) - M(2, 0), M(1, 0) - M(0, 1)) * (0.5 / s);
    } else {
        // The largest diagonal entry keeps s away from zero: a half turn about x, diag(1, -1, -1),
        // gives s = 2, v = (1, 0, 0), w = 0.
        int i = 0;
        if (M(1, 1) > M(0, 0)) i = 1;
        if (M(2, 2) > M(i, i)) i = 2;
        int const j = (i + 1) % 3;
        int const k = (j + 1) % 3;
        double const s = std::sqrt(M(i, i) - M(j, j) - M(k, k) + 1.0);
        v(i) = 0.5 * s;
        w = (M(k, j) - M(j, k)) * 0.5 / s;
        v(j) = (M(j, i) + M(i, j)) * 0.5 / s;
        v(k) = (M(k, i) + M(i, k)) * 0.5 / s;
    }

    // Angle and axis.
    double n = v.norm();
    if (n < epsilon) n = v.stableNorm();
    double theta = 0.0;
    Eigen::Vector3d axis = Eigen::Vector3d::UnitX();
    if (n != 0.0) {
        // q and -q are one rotation; flipping the axis here keeps theta within 0 to pi.
        if (w < 0.0) n = -n;
        theta = 2.0 * std::atan2(std::abs(n), std::abs(w));
        axis = v / n;
    }

    Eigen::Matrix<double, 6, 1> r;
    r.head<3>() = current.translation() - target.translation();
    // The axis is in target coordinates, so Rt turns it back.
    r.tail<3>() = Rt * (theta * axis);
    return r;
}

}  // namespace velkor::kinematics
