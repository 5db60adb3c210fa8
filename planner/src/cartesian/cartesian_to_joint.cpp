#include "velkor/cartesian/cartesian_to_joint.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include <Eigen/Cholesky>
#include <Eigen/Geometry>
#include <Eigen/SVD>

#include "velkor/error.hpp"
#include "velkor/kinematics/pose_residual.hpp"

namespace velkor::motion {

namespace {

// Below this magnitude the fifth joint of a closed-form arm counts as at its
// singular position, where only the sum of the fourth and sixth joints matters.
constexpr double wrist_threshold = 1e-5;

// More samples than this would not fit any sensible control period.
constexpr double max_samples = 1e8;

// Newton steps that settle a numeric solution: at most this many, done once
// no joint moves by more than `settled_change`, abandoned when a step would
// move some joint by more than `settle_reach` (no nearby solution).
constexpr int settle_steps = 8;
constexpr double settled_change = 1e-12;  // rad
constexpr double settle_reach = 0.5;      // rad

std::string const no_inverse_kinematics = "Could not find an inverse kinematics for the Cartesian motion.";

// The pseudo-inverse: singular values not above max(6, n) · ε · σ_max are
// dropped. For a regular six-joint Jacobian this is its inverse; for a
// singular one the motion along the lost directions is left out instead of
// growing without bound.
Eigen::MatrixXd pseudo_inverse(Eigen::MatrixXd const& jacobian) {
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(jacobian, Eigen::ComputeThinU | Eigen::ComputeThinV);
    auto const& sigma = svd.singularValues();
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

void require_state(std::vector<double> const& values) {
    if (values.size() != 6 || !all_finite(values)) {
        throw VelkorError("planner", "The Cartesian state must hold six finite values for each of position, "
                                     "velocity and acceleration.");
    }
}

// Newton steps toward the configuration of pose `goal` nearest `reference`:
// each step removes the pose error e through the Jacobian J and moves across
// its null space toward the reference, together the step d - Jᵀ·(J·Jᵀ)⁻¹·(J·d + e)
// for d = reference - q. Its fixed point reaches the pose exactly and differs
// from the reference only in what the pose needs. Returns it when the steps
// settle within the joint limits; a singular J (no factorisation of J·Jᵀ, or
// a step too far) leaves the caller to the solver's answer.
std::optional<std::vector<double>> settle_near(RobotArm& robot, Frame const& goal, std::vector<double> q,
                                               std::vector<double> const& reference) {
    std::size_t const n = q.size();
    Eigen::Map<Eigen::VectorXd> x(q.data(), Eigen::Index(n));
    Eigen::Map<Eigen::VectorXd const> toward(reference.data(), Eigen::Index(n));
    Eigen::VectorXd change(static_cast<Eigen::Index>(n));
    for (int step = 0; step < settle_steps; ++step) {
        robot.forward_position(q);
        Eigen::MatrixXd const jacobian = robot.calculate_jacobian();
        Eigen::Matrix<double, 6, 6> const gram = jacobian * jacobian.transpose();
        Eigen::LLT<Eigen::Matrix<double, 6, 6>> const factor(gram);
        if (factor.info() != Eigen::Success) return std::nullopt;
        change = toward - x;
        Eigen::Matrix<double, 6, 1> const pull =
            jacobian * change + kinematics::pose_residual(robot.tcp_position(), goal);
        change.noalias() -= jacobian.transpose() * factor.solve(pull);
        double const largest = change.cwiseAbs().maxCoeff();
        if (!std::isfinite(largest) || largest > settle_reach) return std::nullopt;
        // A settled configuration stays as it is, so that a pose repeated
        // from the reference gives the reference itself.
        if (largest <= settled_change) {
            auto const minimum = robot.get_min_position();
            auto const maximum = robot.get_max_position();
            for (std::size_t j = 0; j < n; ++j) {
                if (!(minimum[j] <= q[j] && q[j] <= maximum[j])) return std::nullopt;
            }
            return q;
        }
        x += change;
    }
    return std::nullopt;
}

// Whether `q`, within the joint limits, puts the tool on `goal` up to
// rounding. A closed-form solver names some poses by other joints than the
// ones the robot stands at (a straight wrist, where only the sum of the
// joints around it matters; a joint more than a turn away): a motion must
// nonetheless start exactly where the robot stands.
bool reaches(RobotArm& robot, Frame const& goal, std::vector<double> const& q) {
    constexpr double rounding = 1e-9;  // m and rad
    if (q.size() != robot.get_degrees_of_freedom()) return false;
    auto const minimum = robot.get_min_position();
    auto const maximum = robot.get_max_position();
    for (std::size_t j = 0; j < q.size(); ++j) {
        if (!(minimum[j] <= q[j] && q[j] <= maximum[j])) return false;
    }
    robot.forward_position(q);
    return kinematics::pose_residual(robot.tcp_position(), goal).cwiseAbs().maxCoeff() <= rounding;
}

// The joint position of the pose p (taken in `base`), near `reference`;
// on arms with numeric inverse kinematics the pose's configuration nearest
// `toward` that lies next to `reference` (Newton steps from there), so that
// a caller can draw the redundant joints somewhere the pose leaves free.
// Numeric inverse kinematics stops at its tolerances, and on arms with more
// joints than the pose has numbers it leaves the redundant joints up to
// some micro-radians away from the solution nearest the reference,
// differently at every sample: a jitter that sampling every period turns
// into accelerations and jerks beyond the limits, which no slowing down
// removes. Such arms settle each sample by Newton steps from the previous
// one (the solver's answer being the fallback start), so consecutive samples
// move smoothly; closed-form solutions are exact already. Where the robot
// stands at `reference` (`stands_there`), a closed-form arm keeps it for a
// pose it reaches up to rounding (see `reaches`); a sample of a motion
// takes the exact solution instead, since near a singularity a pose within
// rounding of the previous sample's can need joints micro-radians away, and
// keeping the previous sample there made the samples a staircase whose
// steps no slowing down removes.
std::vector<double> pose_to_joints(std::shared_ptr<RobotArm> const& robot, std::vector<double> const& p,
                                   std::vector<double> const& reference, std::vector<double> const& toward,
                                   Frame const& base, bool stands_there) {
    Frame const goal(base * Frame::from_euler(p[0], p[1], p[2], p[3], p[4], p[5]));
    bool const numeric = robot->ik_type == IKType::numeric && reference.size() == robot->get_degrees_of_freedom() &&
                         toward.size() == reference.size();
    if (numeric) {
        if (auto settled = settle_near(*robot, goal, reference, toward)) return std::move(*settled);
    } else if (stands_there && reaches(*robot, goal, reference)) {
        return reference;
    }
    kinematics::IKResult const result = robot->_inverse_kinematics(goal, reference);
    if (!result.solution || result.restarted) throw VelkorError("planner", no_inverse_kinematics);
    if (numeric) {
        if (auto settled = settle_near(*robot, goal, result.solution->joint_position, toward)) {
            return std::move(*settled);
        }
    }
    return result.solution->joint_position;
}

// How far along the Cartesian motion the pose p lies, from 0 at `from` to 1
// at `to`: the motion is synchronised in phase, so every coordinate has
// covered the same share; the one that changes most says it best.
double progress(std::vector<double> const& p, std::vector<double> const& from, std::vector<double> const& to) {
    std::size_t longest = 0;
    for (std::size_t i = 1; i < 6; ++i) {
        if (std::abs(to[i] - from[i]) > std::abs(to[longest] - from[longest])) longest = i;
    }
    double const length = to[longest] - from[longest];
    if (length == 0.0) return 1.0;
    return std::clamp((p[longest] - from[longest]) / length, 0.0, 1.0);
}

// Where the redundant joints are drawn at the next sample of a motion that
// must end in q_goal: the previous sample moved toward q_goal by the share of
// the remaining motion that this step covers. What the pose leaves free thus
// closes in on the goal's configuration in step with the tool, smoothly, and
// the last step (all of the remaining motion) draws it onto q_goal itself.
std::vector<double> drawn_toward(std::vector<double> const& previous, std::vector<double> const& q_goal,
                                 double progress_before, double progress_now, bool last) {
    double const remaining = 1.0 - progress_before;
    double const share =
        last || !(remaining > 0.0) ? 1.0 : std::clamp((progress_now - progress_before) / remaining, 0.0, 1.0);
    std::vector<double> toward(previous.size());
    for (std::size_t j = 0; j < previous.size(); ++j) toward[j] = previous[j] + share * (q_goal[j] - previous[j]);
    return toward;
}

std::string joints_text(std::vector<double> const& q) { return "[" + format_vector(q, 6) + "]"; }

// A motion asked to end in q_goal ends there exactly: its last sample, within
// rounding of it, becomes q_goal; one that ends elsewhere (on another solution
// branch, or a turn away) cannot be what was asked for.
void end_exactly_at(std::vector<double>& last, std::vector<double> const& q_goal) {
    constexpr double rounding = 1e-6;  // rad
    for (std::size_t j = 0; j < last.size(); ++j) {
        if (!(std::abs(last[j] - q_goal[j]) <= rounding)) {
            throw VelkorError("planner", "The linear motion cannot end in the goal position " + joints_text(q_goal) +
                                             ": with the tool on the straight line the robot reaches " +
                                             joints_text(last) + " instead.");
        }
    }
    last = q_goal;
}

// The tool's twist (world frame, linear part first) and its time derivative
// for pose rates v and a of the pose p = (x, y, z, a, b, c) taken in `base`.
// The angles are Euler angles of Rx(a)·Ry(b)·Rz(c), so the angular velocity
// is ȧ·x + ḃ·u + ċ·w with u = Rx(a)·y and w = Rx(a)·Ry(b)·z, and its
// derivative gains the turning of u and w.
std::pair<Eigen::Matrix<double, 6, 1>, Eigen::Matrix<double, 6, 1>> tool_twist(std::vector<double> const& p,
                                                                                 std::vector<double> const& v,
                                                                                 std::vector<double> const& a,
                                                                                 Frame const& base) {
    Eigen::Vector3d const ex = Eigen::Vector3d::UnitX();
    Eigen::Matrix3d const rx = Eigen::AngleAxisd(p[3], ex).toRotationMatrix();
    Eigen::Matrix3d const ry = Eigen::AngleAxisd(p[4], Eigen::Vector3d::UnitY()).toRotationMatrix();
    Eigen::Vector3d const u = rx * Eigen::Vector3d::UnitY();
    Eigen::Vector3d const w = rx * ry * Eigen::Vector3d::UnitZ();
    Eigen::Vector3d const omega_first_two = v[3] * ex + v[4] * u;
    Eigen::Vector3d const omega = omega_first_two + v[5] * w;
    Eigen::Vector3d const omega_dot =
        a[3] * ex + a[4] * u + v[4] * (v[3] * ex).cross(u) + a[5] * w + v[5] * omega_first_two.cross(w);
    Eigen::Matrix3d const turn = base.linear();
    Eigen::Matrix<double, 6, 1> twist, twist_dot;
    twist << turn * Eigen::Vector3d(v[0], v[1], v[2]), turn * omega;
    twist_dot << turn * Eigen::Vector3d(a[0], a[1], a[2]), turn * omega_dot;
    return {twist, twist_dot};
}

// Joint velocity and acceleration at q for the pose rates v and a:
// dq = J⁺·twist, ddq = J⁺·(twist' − J'·dq), where J'·dq, the part of the
// tool's acceleration that comes from the Jacobian's own change, is taken
// by central differences along dq.
void pose_rates_to_joints(std::shared_ptr<RobotArm> const& robot, std::vector<double> const& q,
                          std::vector<double> const& p, std::vector<double> const& v, std::vector<double> const& a,
                          Frame const& base, std::vector<double>& dq, std::vector<double>& ddq) {
    auto const [twist, twist_dot] = tool_twist(p, v, a, base);
    robot->forward_position(q);
    Eigen::MatrixXd const jacobian = robot->calculate_jacobian();
    Eigen::MatrixXd const inverse = pseudo_inverse(jacobian);
    Eigen::VectorXd const joint_velocity = inverse * twist;
    Eigen::VectorXd bias = Eigen::VectorXd::Zero(6);
    if (joint_velocity.allFinite() && joint_velocity.squaredNorm() > 0.0) {
        constexpr double h = 1e-6;
        std::vector<double> ahead = q, behind = q;
        for (std::size_t j = 0; j < q.size(); ++j) {
            ahead[j] += h * joint_velocity(Eigen::Index(j));
            behind[j] -= h * joint_velocity(Eigen::Index(j));
        }
        robot->forward_position(ahead);
        Eigen::MatrixXd const jacobian_ahead = robot->calculate_jacobian();
        robot->forward_position(behind);
        Eigen::MatrixXd const jacobian_behind = robot->calculate_jacobian();
        bias = (jacobian_ahead - jacobian_behind) / (2 * h) * joint_velocity;
        robot->forward_position(q);
    }
    Eigen::VectorXd const joint_acceleration = inverse * (twist_dot - bias);
    if (!joint_velocity.allFinite() || !joint_acceleration.allFinite()) {
        throw VelkorError("planner", "Could not find finite joint velocities for the Cartesian motion.");
    }
    std::size_t const n = std::min<std::size_t>(dq.size(), joint_velocity.size());
    for (std::size_t j = 0; j < n; ++j) dq[j] = joint_velocity(Eigen::Index(j));
    for (std::size_t j = 0; j < std::min<std::size_t>(ddq.size(), n); ++j) {
        ddq[j] = joint_acceleration(Eigen::Index(j));
    }
}

// First and second derivative at time x of the cubic through the four
// points (t_i, q_i), from its Newton form.
std::pair<double, double> cubic_derivatives(std::array<double, 4> const& t, std::array<double, 4> const& q, double x) {
    double const d01 = (q[1] - q[0]) / (t[1] - t[0]);
    double const d12 = (q[2] - q[1]) / (t[2] - t[1]);
    double const d23 = (q[3] - q[2]) / (t[3] - t[2]);
    double const d012 = (d12 - d01) / (t[2] - t[0]);
    double const d123 = (d23 - d12) / (t[3] - t[1]);
    double const d0123 = (d123 - d012) / (t[3] - t[0]);
    double const a = x - t[0], b = x - t[1], c = x - t[2];
    double const first = d01 + d012 * (a + b) + d0123 * (b * c + a * c + a * b);
    double const second = 2.0 * d012 + 2.0 * d0123 * (a + b + c);
    return {first, second};
}

}  // namespace

void cartesian_to_joint_state(std::shared_ptr<RobotArm> const& robot, std::vector<double> const& position,
                              std::vector<double> const& velocity, std::vector<double> const& acceleration,
                              std::vector<double> const& q_reference, std::vector<double>& q, std::vector<double>& dq,
                              std::vector<double>& ddq, Frame const& base, bool stands_at_reference) {
    require_state(position);
    require_state(velocity);
    require_state(acceleration);
    // The rates are written into dq and ddq in place, joint by joint.
    std::size_t const n = robot->get_degrees_of_freedom();
    if (dq.size() != n || ddq.size() != n) {
        throw VelkorError("planner", "The joint velocity and acceleration must hold one value for each of the " +
                                         std::to_string(n) + " joints.");
    }
    q = pose_to_joints(robot, position, q_reference, q_reference, base, stands_at_reference);
    pose_rates_to_joints(robot, q, position, velocity, acceleration, base, dq, ddq);
}

std::vector<double> cartesian_to_joint_position(std::shared_ptr<RobotArm> const& robot,
                                                std::vector<double> const& position,
                                                std::vector<double> const& q_reference, Frame const& base,
                                                bool stands_at_reference) {
    require_state(position);
    return pose_to_joints(robot, position, q_reference, q_reference, base, stands_at_reference);
}

Trajectory cartesian_to_joint_trajectory(std::shared_ptr<RobotArm> const& robot, tervak::Trajectory const& cartesian,
                                         std::vector<double> const& q_reference, Frame const& base, double delta_time,
                                         std::vector<double> const& q_goal) {
    if (!(delta_time > 0.0) || !std::isfinite(delta_time)) {
        throw VelkorError("planner", "Please specify a valid 'delta_time' parameter for the control rate.");
    }
    // The generator's result leaves vectors of another size untouched: every
    // sample would map the same pose of zeros.
    if (cartesian.degrees_of_freedom != 6) {
        throw VelkorError("planner", "The Cartesian trajectory must have six coordinates, but has " +
                                         std::to_string(cartesian.degrees_of_freedom) + ".");
    }
    double const duration = cartesian.duration;
    // A duration within rounding of a whole number of periods ends on that
    // period instead of adding a second sample at the same time.
    double const steps = std::max(0.0, std::ceil(duration / delta_time - 1e-9));
    if (!(steps < max_samples)) {
        throw VelkorError("planner", "The Cartesian motion would need too many samples; please choose a larger "
                                     "'delta_time'.");
    }
    std::size_t const n = robot->get_degrees_of_freedom();
    std::size_t const count = std::size_t(steps) + 1;
    bool const to_goal = !q_goal.empty();
    if (to_goal && q_goal.size() != n) {
        throw VelkorError("planner", "The goal of the Cartesian motion must hold one position for each of the " +
                                         std::to_string(n) + " joints.");
    }

    Trajectory result(n);
    result.duration = duration;
    result.times.resize(count);
    result.positions.assign(count, std::vector<double>(n, 0.0));
    result.velocities.assign(count, std::vector<double>(n, 0.0));
    result.accelerations.assign(count, std::vector<double>(n, 0.0));

    // Only the two ends keep the rates of the mapping; the inner samples
    // take theirs from the positions below.
    std::vector<double> p(6), v(6), a(6);
    std::vector<double> from(6), to(6);
    if (to_goal) {
        cartesian.at_time(0.0, from, v, a);
        cartesian.at_time(duration, to, v, a);
    }
    double progress_before = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        double const t = std::min(duration, double(k) * delta_time);
        result.times[k] = t;
        cartesian.at_time(t, p, v, a);
        require_state(p);
        if (k == 0) {
            result.positions[k] = pose_to_joints(robot, p, q_reference, q_reference, base, true);
        } else if (!to_goal) {
            auto const& previous = result.positions[k - 1];
            result.positions[k] = pose_to_joints(robot, p, previous, previous, base, false);
        } else {
            double const progress_now = progress(p, from, to);
            auto const& previous = result.positions[k - 1];
            result.positions[k] = pose_to_joints(
                robot, p, previous, drawn_toward(previous, q_goal, progress_before, progress_now, k + 1 == count), base,
                false);
            progress_before = progress_now;
        }
        if (k == 0 || k + 1 == count) {
            require_state(v);
            require_state(a);
            pose_rates_to_joints(robot, result.positions[k], p, v, a, base, result.velocities[k],
                                 result.accelerations[k]);
        }
    }

    if (robot->ik_type == IKType::analytic && n >= 6) {
        for (std::size_t k = 1; k < count; ++k) {
            auto& q = result.positions[k];
            if (std::abs(q[4]) < wrist_threshold) {
                double const shift = q[3] - result.positions[k - 1][3];
                q[5] += shift;
                q[3] -= shift;
            }
        }
    }

    if (to_goal) end_exactly_at(result.positions.back(), q_goal);

    // Sample k takes the derivatives at its time of the cubic through the
    // four samples from `first` on: exact for the piecewise cubic motion.
    auto const from_cubic = [&](std::size_t k, std::size_t first) {
        std::array<double, 4> const t{result.times[first], result.times[first + 1], result.times[first + 2],
                                      result.times[first + 3]};
        for (std::size_t j = 0; j < n; ++j) {
            std::array<double, 4> const q{result.positions[first][j], result.positions[first + 1][j],
                                          result.positions[first + 2][j], result.positions[first + 3][j]};
            std::tie(result.velocities[k][j], result.accelerations[k][j]) = cubic_derivatives(t, q, result.times[k]);
        }
    };
    // An arm with more joints than the pose has numbers reaches each pose on
    // a solution that the inverse kinematics picks near the previous one,
    // which need not move the way the least-norm rates of the mapping do; so
    // its moving end takes the rates its samples actually move with.
    bool const end_moves = std::any_of(result.velocities.back().begin(), result.velocities.back().end(),
                                       [](double v) { return std::abs(v) > 1e-9; });
    if (n > 6 && count >= 4 && end_moves) from_cubic(count - 1, count - 4);
    // Central differences on the sample times as they are (the symmetric
    // formulas would turn the velocity into a spurious acceleration next to
    // a shorter step). Across two unequal steps these are only first-order
    // accurate, which the short last step would turn into a jerk; so the
    // sample before it takes the cubic through the last four samples.
    for (std::size_t k = 1; k + 1 < count; ++k) {
        if (k + 2 == count && count >= 4) {
            from_cubic(k, count - 4);
            continue;
        }
        double const h1 = result.times[k] - result.times[k - 1];
        double const h2 = result.times[k + 1] - result.times[k];
        auto const& before = result.positions[k - 1];
        auto const& here = result.positions[k];
        auto const& after = result.positions[k + 1];
        for (std::size_t j = 0; j < n; ++j) {
            double const slope_before = (here[j] - before[j]) / h1;
            double const slope_after = (after[j] - here[j]) / h2;
            result.velocities[k][j] = (h2 * slope_before + h1 * slope_after) / (h1 + h2);
            result.accelerations[k][j] = 2.0 * (slope_after - slope_before) / (h1 + h2);
        }
    }
    return result;
}

}  // namespace velkor::motion
