#include "velkor/kinematics/numeric_ik.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <string>

#include <Eigen/Cholesky>
#include <Eigen/QR>

#include "velkor/error.hpp"
#include "velkor/kinematics/ik.hpp"
#include "velkor/kinematics/pose_residual.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor::kinematics {

namespace {

constexpr double epsilon = 2.220446049250313e-16;
constexpr int refinement_passes = 16;
constexpr double null_space_resolution = 1e-6;  // rad: smaller moves toward the reference are not worth a pass
constexpr int finishing_steps = 4;              // Newton steps after a converged run
constexpr double finished_error = 1e-13;        // pose error (m, rad) left to rounding
constexpr double landed_error = 1e-10;          // pose error (m, rad) of an answer on the pose at most
constexpr double near_error = 1e-6;             // pose error (m, rad) of an answer near the pose at most

std::vector<double> to_vector(Eigen::VectorXd const& x) { return {x.data(), x.data() + x.size()}; }

Eigen::VectorXd to_eigen(std::vector<double> const& v, std::size_t n) {
    return Eigen::Map<Eigen::VectorXd const>(v.data(), static_cast<Eigen::Index>(n));
}

bool is_valid(std::vector<double> const& q, std::vector<double> const& lower, std::vector<double> const& upper) {
    for (std::size_t j = 0; j < q.size(); ++j) {
        if (!(lower[j] <= q[j] && q[j] <= upper[j])) return false;  // NaN fails too
    }
    return true;
}

void require_entries(std::vector<double> const& values, std::size_t n, char const* what) {
    if (values.size() < n) {
        throw VelkorError("robot", std::string("The ") + what + " of the inverse kinematics holds " +
                                       std::to_string(values.size()) + " values, but the robot has " +
                                       std::to_string(n) + " degrees of freedom.");
    }
}

// The projector onto the null space of J, I - J⁺J: J⁺J projects onto the row
// space of J, which the leading columns of an orthogonal factorisation of Jᵀ
// span (as many as J's numerical rank).
Eigen::MatrixXd null_space_projector(Eigen::MatrixXd const& J) {
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(J.transpose());
    qr.setThreshold(static_cast<double>(std::max<Eigen::Index>(6, J.cols())) * epsilon);
    Eigen::Index const n = J.cols();
    Eigen::MatrixXd const Q = qr.householderQ() * Eigen::MatrixXd::Identity(n, qr.rank());
    return Eigen::MatrixXd::Identity(n, n) - Q * Q.transpose();
}

// How a finished run ends: off the pose, near it, or on it.
enum class Landing { off, near, on };

// The minimiser counts a run as converged once the squared pose error is
// below its tolerance (1e-6, up to a millimetre) and the gradient or the
// step is small, which heavy damping or a joint held at its bound can make
// it long before the error is. Least-norm Newton steps on the pose error,
// x - Jᵀ·(J·Jᵀ)⁻¹·r, finish such a configuration to rounding; a joint whose
// step would leave its bounds stays where it is and the others take the
// step (as long as they span the six pose directions). The finish ends at
// a step that does not lower the error. A configuration left off the pose
// (the pose lies beyond a bound from here) is no answer, and the search
// goes on from another start; one left near it, where the steps stall at a
// configuration close to singular, is an answer only when no run lands.
// Arms with fewer than six joints take no such step; the minimiser's
// verdict stands for them.
Landing finish(RobotArm* arm, Frame const& target, Eigen::VectorXd& x, Eigen::VectorXd const& lower,
               Eigen::VectorXd const& upper) {
    Eigen::Index const n = x.size();
    if (n < 6) return Landing::on;
    std::vector<double> q = to_vector(x);
    arm->forward_position(q);
    Eigen::Matrix<double, 6, 1> error = pose_residual(arm->tcp_position(), target);
    Eigen::VectorXd trial(n);
    for (int step = 0; step < finishing_steps && error.norm() > finished_error; ++step) {
        Eigen::MatrixXd J = arm->calculate_jacobian();
        bool within = false;
        for (Eigen::Index held = 0; held + 6 <= n && !within; ++held) {
            Eigen::LLT<Eigen::Matrix<double, 6, 6>> const factor(J * J.transpose());
            if (factor.info() != Eigen::Success) break;
            trial = x - J.transpose() * factor.solve(error);
            if (!trial.allFinite()) break;
            within = true;
            for (Eigen::Index j = 0; j < n; ++j) {
                // A start outside the bounds (a refinement pass) may stay there;
                // wrapped by a full turn, harmonisation brings it in.
                if (trial(j) < std::min(lower(j), x(j)) || trial(j) > std::max(upper(j), x(j))) {
                    J.col(j).setZero();  // held: its step is zero from now on
                    within = false;
                }
            }
        }
        if (!within) break;
        q.assign(trial.data(), trial.data() + n);
        arm->forward_position(q);
        Eigen::Matrix<double, 6, 1> const trial_error = pose_residual(arm->tcp_position(), target);
        if (!(trial_error.norm() < error.norm())) break;
        x = trial;
        error = trial_error;
    }
    if (error.norm() <= landed_error) return Landing::on;
    return error.norm() <= near_error ? Landing::near : Landing::off;
}

// One minimiser run from x (changed in place), finished.
Landing run(LevenbergMarquardt const& lma, RobotArm* arm, Frame const& target, Eigen::VectorXd& x,
            Eigen::VectorXd const& lower, Eigen::VectorXd const& upper) {
    auto const residual = [&](Eigen::VectorXd const& q) {
        arm->forward_position(to_vector(q));
        return pose_residual(arm->tcp_position(), target);
    };
    // The minimiser evaluates the residual at a point before it asks for the
    // Jacobian there, so the arm's state is already the right one.
    auto const jacobian = [&](Eigen::VectorXd const&) { return arm->calculate_jacobian(); };
    if (!lma.minimize(x, residual, jacobian, lower, upper)) return Landing::off;
    return finish(arm, target, x, lower, upper);
}

}  // namespace

bool NumericIK::solve_ik_as_lma(RobotArm* arm, Frame const& target, Eigen::VectorXd& x,
                                Eigen::VectorXd const& lower, Eigen::VectorXd const& upper) const {
    return run(lma, arm, target, x, lower, upper) == Landing::on;
}

IKResult NumericIK::solve(RobotArm* arm, Frame const& target, std::vector<double> const& reference,
                          bool random_restarts, std::vector<double> const& lower, std::vector<double> const& upper) const {
    return solve(arm, target, reference, random_restarts, lower, upper,
                 [](std::vector<double> const&, CollisionDetail&) { return true; });
}

IKResult NumericIK::solve(RobotArm* arm, Frame const& target, std::vector<double> const& reference,
                          bool random_restarts, std::vector<double> const& lower, std::vector<double> const& upper,
                          IKFilter filter) const {
    std::size_t const n = arm->get_degrees_of_freedom();
    std::vector<double> const min = arm->get_min_position();
    std::vector<double> const max = arm->get_max_position();
    require_entries(reference, n, "reference configuration");
    require_entries(lower, n, "lower limit");
    require_entries(upper, n, "upper limit");
    require_entries(min, n, "robot's minimum position");
    require_entries(max, n, "robot's maximum position");

    Eigen::VectorXd const min_x = to_eigen(min, n);
    Eigen::VectorXd const max_x = to_eigen(max, n);
    Eigen::VectorXd const x0 = to_eigen(reference, n).cwiseMax(min_x).cwiseMin(max_x);
    Eigen::VectorXd x = x0;

    IKResult result;
    if (max_attempts == 0) return result;

    // A converged run: harmonised, checked against the limits, offered to the
    // filter. Returns whether the filter accepted it; the first rejected one is
    // kept as the fallback answer.
    CollisionDetail detail;
    auto const offer = [&](Eigen::VectorXd const& converged) {
        std::vector<double> q = to_vector(converged);
        IK::harmonize_toward_reference(q, reference, lower, upper);
        if (!is_valid(q, lower, upper)) return false;
        detail = CollisionDetail{};
        if (filter(q, detail)) {
            result.solution = IKSolution{std::move(q), true, {}};
            return true;
        }
        if (!result.solution) result.solution = IKSolution{std::move(q), false, detail};
        return false;
    };

    Eigen::VectorXd accepted_x;
    bool accepted = false;
    std::optional<Eigen::VectorXd> near;  // the first run that ended near the pose, for want of a better
    double blend = 0.0;
    for (std::uint64_t restarts = 0;;) {
        Landing const landing = run(lma, arm, target, x, min_x, max_x);
        if (landing == Landing::on && offer(x)) {
            accepted = true;
            accepted_x = x;
            break;
        }
        if (landing == Landing::near && !near) near = x;
        if (!random_restarts) break;

        // The next start is drawn from a box around the reference that widens
        // to the whole joint range from the fourth restart on; an open side of
        // a joint's range (an infinite limit) counts as half a turn from the
        // reference, which a turning joint's answers all lie within.
        blend = std::min(1.0, blend + 0.25);
        for (std::size_t j = 0; j < n; ++j) {
            double const r = static_cast<double>(std::rand());
            double const u = ((2.0 * r / 2147483647.0) - 1.0 + 1.0) * 0.5;
            double const low = std::isfinite(min_x(j)) ? min_x(j) : x0(j) - std::numbers::pi;
            double const high = std::isfinite(max_x(j)) ? max_x(j) : x0(j) + std::numbers::pi;
            double const lo = blend * low + (1.0 - blend) * x0(j);
            double const hi = blend * high + (1.0 - blend) * x0(j);
            x(j) = lo + u * (hi - lo);
        }
        result.restarted = true;
        if (++restarts >= max_attempts) break;
    }
    if (!accepted && near && offer(*near)) {
        accepted = true;
        accepted_x = *near;
    }

    // Spend the redundancy of arms with more than six joints on moving the
    // answer toward the reference while keeping the pose.
    if (accepted && n >= 7) {
        Eigen::VectorXd xs = to_eigen(result.solution->joint_position, n);
        double best = (accepted_x - x0).squaredNorm();
        double alpha = 1.0;
        for (int pass = 0; pass < refinement_passes; ++pass) {
            x = xs;
            arm->forward_position(to_vector(x));
            Eigen::MatrixXd const J = arm->calculate_jacobian();
            Eigen::MatrixXd const null_space = null_space_projector(J);
            Eigen::VectorXd const toward = null_space * (x0 - x);
            // Nothing left to gain: the answer already lies as near the
            // reference as the pose allows (a search that started at the
            // reference ends there, its steps being across the null space).
            if (toward.norm() <= null_space_resolution) break;
            x += alpha * toward;

            bool improved = false;
            if (solve_ik_as_lma(arm, target, x, min_x, max_x)) {
                std::vector<double> q = to_vector(x);
                IK::harmonize_toward_reference(q, reference, lower, upper);
                if (is_valid(q, lower, upper)) {
                    detail = CollisionDetail{};
                    bool const ok = filter(q, detail);
                    double const d = (x - x0).squaredNorm();
                    if (ok && d < best) {
                        result.solution = IKSolution{std::move(q), true, {}};
                        xs = x;
                        best = d;
                        alpha = std::min(4.0, 2.0 * alpha);
                        improved = true;
                    }
                }
            }
            if (!improved) {
                alpha *= 0.4;
                if (std::abs(alpha) < 0.001) break;
            }
        }
    }
    return result;
}

}  // namespace velkor::kinematics
