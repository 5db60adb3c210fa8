/*
 * Turns a trajectory of tool poses, given as three translations and three Euler angles in a base
 * frame, into joint positions, velocities and accelerations sampled at the control period. Each
 * sample is solved by inverse kinematics seeded with the solution before it, which ties
 * neighbouring samples together. The joint path is then evened out at the wrist's singular
 * position, and only after that are the inner velocities and accelerations taken from it by
 * differences. The robot object is posed along the way and not put back.
 */
#include "velkor/motion/cartesian_to_joint.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/SVD>

#include "velkor/error.hpp"

namespace velkor::motion {

namespace {

// Below this magnitude the fifth joint of a closed-form arm counts as at its
// singular position, where only the sum of the fourth and sixth joints matters.
constexpr double wrist_threshold = 1e-5;

// More samples than this would not fit any sensible control period.
constexpr double max_samples = 1e8;

std::string const no_inverse_kinematics = "Could not find an inverse kinematics for the Cartesian motion.";

// The pseudo-inverse: singular values not above max(6, n) · ε · σ_max are
// dropped. For a regular six-joint Jacobian this is its inverse; for a
// singular one the motion along the lost directions is left out instead of
// growing without bound.
Eigen::MatrixXd pseudo_inverse(Eigen::MatrixXd const& jacobian) {
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(jacobian, Eigen::ComputeThinU | Eigen::ComputeThinV);
    auto const& sigma = svd.singularValues();
    // Singular values come sorted in decreasing order, so the first is the largest. For an
    // all-zero Jacobian the tolerance is 0 and the strict comparison below still drops every
    // value, so nothing is divided by zero.
    double const largest = sigma.size() > 0 ? std::abs(sigma(0)) : 0.0;
    double const tolerance = double(std::max<Eigen::Index>(6, jacobian.cols())) *
                             std::numeric_limits<double>::epsilon() * largest;
    Eigen::VectorXd inverted = Eigen::VectorXd::Zero(sigma.size());
    for (Eigen::Index i = 0; i < sigma.size(); ++i) {
        if (std::abs(sigma(i)) > tolerance) inverted(i) = 1.0 / sigma(i);
    }
    return svd.matrixV() * inverted.asDiagonal() * svd.matrixU().transpose();
}

bool all_finite(std::vector<double> const& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

// Solves one sample. The rates go straight through the pseudo-inverse, without a term for the
// Jacobian's own change. q is replaced as a whole, while dq and ddq keep their sizes and are
// filled only as far as they reach. If no inverse kinematics is found, all three are left as they
// were.
void cartesian_to_joint_state(std::shared_ptr<RobotArm> const& robot, std::vector<double> const& position,
                              std::vector<double> const& velocity, std::vector<double> const& acceleration,
                              std::vector<double> const& q_reference, std::vector<double>& q,
                              std::vector<double>& dq, std::vector<double>& ddq, Frame const& base) {
    if (position.size() != 6 || velocity.size() != 6 || acceleration.size() != 6 || !all_finite(position) ||
        !all_finite(velocity) || !all_finite(acceleration)) {
        throw VelkorError("planner", "The Cartesian state must hold six finite values for each of position, "
                                     "velocity and acceleration.");
    }
    Frame const goal(base * Frame::from_euler(position[0], position[1], position[2], position[3], position[4],
                                              position[5]));
    kinematics::IKResult const result = robot->_inverse_kinematics(goal, q_reference);
    // A restarted solution is refused like a missing one, since it may lie on another branch than
    // q_reference and would make the joints jump between two samples.
    if (!result.solution || result.restarted) throw VelkorError("planner", no_inverse_kinematics);
    q = result.solution->joint_position;

    // The Jacobian belongs to the robot's current pose, so the robot has to be moved to q before
    // it is asked for.
    robot->forward_position(q);
    Eigen::MatrixXd const inverse = pseudo_inverse(robot->calculate_jacobian());
    // The maps read six numbers in place without checking, which the size test at the top makes
    // valid.
    Eigen::Map<Eigen::Matrix<double, 6, 1> const> const v(velocity.data());
    Eigen::Map<Eigen::Matrix<double, 6, 1> const> const a(acceleration.data());
    Eigen::VectorXd const joint_velocity = inverse * v;
    Eigen::VectorXd const joint_acceleration = inverse * a;
    if (!joint_velocity.allFinite() || !joint_acceleration.allFinite()) {
        throw VelkorError("planner", "Could not find finite joint velocities for the Cartesian motion.");
    }
    // n also bounds the loop for ddq, so an empty dq leaves ddq untouched too.
    std::size_t const n = std::min<std::size_t>(dq.size(), joint_velocity.size());
    for (std::size_t j = 0; j < n; ++j) dq[j] = joint_velocity(Eigen::Index(j));
    for (std::size_t j = 0; j < std::min<std::size_t>(ddq.size(), n); ++j) {
        ddq[j] = joint_acceleration(Eigen::Index(j));
    }
}

Trajectory cartesian_to_joint_trajectory(std::shared_ptr<RobotArm> const& robot, tervak::Trajectory const& cartesian,
                                         std::vector<double> const& q_reference, Frame const& base,
                                         double delta_time) {
    if (!(delta_time > 0.0) || !std::isfinite(delta_time)) {
        throw VelkorError("planner", "Please specify a valid 'delta_time' parameter for the control rate.");
    }
    double const duration = cartesian.duration;
    // A duration within rounding of a whole number of periods ends on that
    // period instead of adding a second sample at the same time.
    double const steps = std::max(0.0, std::ceil(duration / delta_time - 1e-9));
    // This has to come before the conversion to an integer below, which is undefined for an
    // infinite or far too large value.
    if (!(steps < max_samples)) {
        throw VelkorError("planner", "The Cartesian motion would need too many samples; please choose a larger "
                                     "'delta_time'.");
    }
    std::size_t const n = robot->get_degrees_of_freedom();
    // One more sample than steps, for the start: 0.025 s at 0.01 s gives 3 steps and samples at 0,
    // 0.01, 0.02 and 0.025. A zero duration gives a single sample.
    std::size_t const count = std::size_t(steps) + 1;

    Trajectory result(n);
    result.duration = duration;
    result.times.resize(count);
    result.positions.assign(count, std::vector<double>(n, 0.0));
    result.velocities.assign(count, std::vector<double>(n, 0.0));
    result.accelerations.assign(count, std::vector<double>(n, 0.0));

    std::vector<double> p(6), v(6), a(6);
    for (std::size_t k = 0; k < count; ++k) {
        double const t = std::min(duration, double(k) * delta_time);
        result.times[k] = t;
        cartesian.at_time(t, p, v, a);
        cartesian_to_joint_state(robot, p, v, a, k == 0 ? q_reference : result.positions[k - 1],
                                 result.positions[k], result.velocities[k], result.accelerations[k], base);
    }

    // At the singular position the change of the fourth joint is moved into the sixth, which keeps
    // their sum. With 0.2 before and 0.5 and 0.1 here, the shift is 0.3 and the joints become 0.2
    // and 0.4. Going forwards matters, because each sample is compared with its already adjusted
    // predecessor.
    if (robot->ik_type == 0 && n >= 6) {
        for (std::size_t k = 1; k < count; ++k) {
            auto& q = result.positions[k];
            if (std::abs(q[4]) < wrist_threshold) {
                double const shift = q[3] - result.positions[k - 1][3];
                q[5] += shift;
                q[3] -= shift;
            }
        }
    }

    // The first and last samples keep the rates from the pseudo-inverse, as they lack a neighbour
    // on one side; with fewer than three samples the loop does not run.
    for (std::size_t k = 1; k + 1 < count; ++k) {
        // Half the span between the neighbours, which is shorter than a period next to a cut-off
        // last step.
        double const h = (result.times[k + 1] - result.times[k - 1]) / 2.0;
        auto const& before = result.positions[k - 1];
        auto const& here = result.positions[k];
        auto const& after = result.positions[k + 1];
        for (std::size_t j = 0; j < n; ++j) {
            // For positions 0, 0.01 and 0.04 with h = 0.1 the velocity is 0.04 / 0.2 = 0.2 and the
            // acceleration 0.02 / 0.01 = 2.
            result.velocities[k][j] = (after[j] - before[j]) / (2.0 * h);
            result.accelerations[k][j] = (after[j] - 2.0 * here[j] + before[j]) / (h * h);
        }
    }
    return result;
}

}  // namespace velkor::motion
