/*
 * Damped Gauss-Newton minimisation of a squared residual, with the variables clamped to bounds.
 * Each pass solves (JᵀJ + mu·I)·h = -g and tries the clamped step; a gain moves x and refreshes J,
 * g and A, while a rejection only raises mu. Success needs F below its tolerance, and x keeps the
 * accepted steps even when the result is false.
 */
#include "velkor/kinematics/levenberg_marquardt.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/QR>

namespace velkor::kinematics {

bool LevenbergMarquardt::minimize(Eigen::VectorXd& x, ResidualFunction const& residual,
                                  JacobianFunction const& jacobian, Eigen::VectorXd const& lower,
                                  Eigen::VectorXd const& upper) const {
    Residual r = residual(x);
    Eigen::MatrixXd J = jacobian(x);
    Eigen::VectorXd g = J.transpose() * r;
    double F = r.squaredNorm();

    if (g.cwiseAbs().maxCoeff() <= gradient_tolerance && F < residual_tolerance) return true;

    // Every buffer of the loop is sized once: the factorisation and the
    // vectors are reused from one step to the next.
    Eigen::Index const n = x.size();
    Eigen::MatrixXd A(n, n);
    A.noalias() = J.transpose() * J;
    Eigen::VectorXd D = A.diagonal();
    double mu = D.maxCoeff();
    double nu = 2.0;

    if (max_iterations == 0) return F < residual_tolerance;

    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(n, n);
    Eigen::VectorXd h(n), trial(n), minus_g(n);
    for (std::uint64_t k = 0;; ++k) {
        // Rebuilt from the undamped diagonal D, so the damping of rejected steps does not pile up
        // in A.
        A.diagonal() = D.array() + mu;
        qr.compute(A);
        minus_g = -g;
        h.noalias() = qr.solve(minus_g);
        // Under extreme damping the factorisation overflows; such a run has failed.
        if (!h.allFinite()) return false;

        if (h.norm() <= step_tolerance * (x.norm() + step_tolerance) && F < residual_tolerance) return true;

        trial = (x + h).cwiseMax(lower).cwiseMin(upper);
        Residual const r_trial = residual(trial);
        double const F_trial = r_trial.squaredNorm();
        // Actual decrease over the one the linear model predicts for the unclamped h.
        double const rho = (F - F_trial) / h.dot(mu * h - g);

        if (rho <= 0.0) {
            if (mu * nu >= std::numeric_limits<double>::infinity()) return false;
            mu *= nu;
            // Repeated rejections multiply mu by 2, 4, 8: 64-fold after three.
            nu *= 2.0;
        } else {
            // Also taken for a NaN gain ratio.
            x = trial;
            r = r_trial;
            // Must follow residual(trial): a caller's Jacobian may read the state that call left
            // behind.
            J = jacobian(x);
            g.noalias() = J.transpose() * r;
            if (g.cwiseAbs().maxCoeff() <= gradient_tolerance && F_trial < residual_tolerance) return true;
            double const t = 2.0 * rho - 1.0;
            // rho = 1 cuts mu to a third, 0.5 keeps it, and 0.1 raises it by 1.512.
            mu *= std::max(1.0 / 3.0, 1.0 - t * t * t);
            nu = 2.0;
            F = F_trial;
            A.noalias() = J.transpose() * J;
            D = A.diagonal();
        }

        if (k + 1 >= max_iterations) return F < residual_tolerance;
    }
}

}  // namespace velkor::kinematics
