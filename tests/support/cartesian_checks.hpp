#pragma once

// Independent checks of Cartesian planning results: finite-difference
// Jacobians and pose distances from forward kinematics alone.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <Eigen/Geometry>

#include <velkor/frame.hpp>
#include <velkor/robots/robot_arm.hpp>
#include <velkor/trajectories/trajectory.hpp>

namespace velkor::testing {

// The TCP Jacobian (linear rows, then angular) from central differences of
// forward kinematics.
inline Eigen::MatrixXd numeric_jacobian(RobotArm& arm, std::vector<double> const& q, double h = 1e-6) {
    Eigen::MatrixXd jacobian(6, q.size());
    for (std::size_t j = 0; j < q.size(); ++j) {
        std::vector<double> plus = q, minus = q;
        plus[j] += h;
        minus[j] -= h;
        Frame const a = arm.calculate_tcp(plus);
        Frame const b = arm.calculate_tcp(minus);
        jacobian.col(Eigen::Index(j)).head<3>() = (a.translation() - b.translation()) / (2 * h);
        Eigen::AngleAxisd const turn(a.linear() * b.linear().transpose());
        jacobian.col(Eigen::Index(j)).tail<3>() = turn.angle() * turn.axis() / (2 * h);
    }
    return jacobian;
}

inline std::vector<double> as_vector(Eigen::VectorXd const& v) { return {v.data(), v.data() + v.size()}; }

inline Eigen::VectorXd as_eigen(std::vector<double> const& v) {
    return Eigen::Map<Eigen::VectorXd const>(v.data(), Eigen::Index(v.size()));
}

// Distance of point p from the segment a–b.
inline double distance_from_segment(Eigen::Vector3d const& p, Eigen::Vector3d const& a, Eigen::Vector3d const& b) {
    Eigen::Vector3d const d = b - a;
    double const length2 = d.squaredNorm();
    double const s = length2 > 0 ? std::clamp((p - a).dot(d) / length2, 0.0, 1.0) : 0.0;
    return (p - (a + s * d)).norm();
}

// The largest |joint speed| / limit of a sampled trajectory: the sample
// velocities and the speeds between consecutive samples.
inline double largest_speed_ratio(Trajectory const& t, std::vector<double> const& limits) {
    double ratio = 0;
    for (std::size_t k = 0; k < t.positions.size(); ++k) {
        for (std::size_t j = 0; j < limits.size(); ++j) {
            ratio = std::max(ratio, std::abs(t.velocities[k][j]) / limits[j]);
            if (k + 1 < t.positions.size()) {
                double const dt = t.times[k + 1] - t.times[k];
                ratio = std::max(ratio, std::abs(t.positions[k + 1][j] - t.positions[k][j]) / dt / limits[j]);
            }
        }
    }
    return ratio;
}

}  // namespace velkor::testing
