#pragma once

#include <cstdint>
#include <functional>

#include <Eigen/Core>

namespace velkor::kinematics {

// A bounded Levenberg-Marquardt minimiser of a six-component residual with
// Madsen-Nielsen damping.
struct LevenbergMarquardt {
    using Residual = Eigen::Matrix<double, 6, 1>;
    using ResidualFunction = std::function<Residual(Eigen::VectorXd const&)>;
    using JacobianFunction = std::function<Eigen::MatrixXd(Eigen::VectorXd const&)>;

    std::uint64_t max_iterations{100};  // accepted and rejected steps alike
    double residual_tolerance{1e-6};    // bound on the squared residual norm for convergence
    double gradient_tolerance{1e-8};    // bound on the largest gradient component
    double step_tolerance{1e-8};        // relative bound on the step length

    // Moves x toward a minimum; trial points are clamped into [lower, upper].
    // The Jacobian is always asked at the point of the latest residual call.
    // Returns whether the squared residual fell below the tolerance.
    bool minimize(Eigen::VectorXd& x, ResidualFunction const& residual, JacobianFunction const& jacobian,
                  Eigen::VectorXd const& lower, Eigen::VectorXd const& upper) const;
};

}  // namespace velkor::kinematics
