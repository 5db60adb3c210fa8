// The Cartesian form of a linear section: the exact straight line of the tool.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include <Eigen/Geometry>
#include <Eigen/SVD>

#include "section_messages.hpp"
#include "velkor/error.hpp"
#include "velkor/motion/braking_check.hpp"
#include "velkor/motion/cartesian_to_joint.hpp"
#include "velkor/motion/generator_call.hpp"
#include "velkor/motion/joint_speed_limit.hpp"
#include "velkor/motion/linear_section.hpp"
#include "velkor/motion/tool_line.hpp"
#include "velkor/tervak/input_parameter.hpp"
#include "velkor/tervak/trajectory.hpp"

namespace velkor::motion {

namespace {

constexpr double transition_step = 0.05;
constexpr int transition_steps = 19;

// The joint velocity and acceleration at configuration q that move the tool
// with the Cartesian state (v, a: rates of the pose numbers p, taken in
// `base`). The mapping of whole trajectories feeds the Euler-angle rates and
// the base-frame translation rates to the Jacobian as they are, which is
// right only for a resting state; the state in which a section hands over
// to the middle part of a motion moves, so it gets the tool's true twist:
// the translation rates turned into the world, the Euler-angle rates turned
// into an angular velocity, and for the acceleration the part that comes
// from the Jacobian's own change (by central differences along dq). Empty
// when the result is not finite.
std::optional<std::pair<Eigen::VectorXd, Eigen::VectorXd>> moving_joint_state(
    std::shared_ptr<RobotArm> const& robot, std::vector<double> const& q, std::vector<double> const& p,
    std::vector<double> const& v, std::vector<double> const& a, Frame const& base) {
    Eigen::Vector3d const ex = Eigen::Vector3d::UnitX();
    Eigen::Matrix3d const rx = Eigen::AngleAxisd(p[3], ex).toRotationMatrix();
    Eigen::Matrix3d const ry = Eigen::AngleAxisd(p[4], Eigen::Vector3d::UnitY()).toRotationMatrix();
    Eigen::Vector3d const u = rx * Eigen::Vector3d::UnitY();  // axis of the second angle
    Eigen::Vector3d const w = rx * ry * Eigen::Vector3d::UnitZ();  // axis of the third angle
    Eigen::Vector3d const omega_first_two = v[3] * ex + v[4] * u;
    Eigen::Vector3d const omega = omega_first_two + v[5] * w;
    Eigen::Vector3d const omega_dot = a[3] * ex + a[4] * u + v[4] * (v[3] * ex).cross(u) + a[5] * w +
                                      v[5] * omega_first_two.cross(w);
    Eigen::Matrix3d const turn = base.linear();
    Eigen::Matrix<double, 6, 1> twist, twist_dot;
    twist << turn * Eigen::Vector3d(v[0], v[1], v[2]), turn * omega;
    twist_dot << turn * Eigen::Vector3d(a[0], a[1], a[2]), turn * omega_dot;

    std::size_t const n = q.size();
    auto solve = [&](Eigen::MatrixXd const& jacobian, Eigen::VectorXd const& rhs) {
        Eigen::JacobiSVD<Eigen::MatrixXd> svd(jacobian, Eigen::ComputeThinU | Eigen::ComputeThinV);
        svd.setThreshold(double(std::max<std::size_t>(6, n)) * std::numeric_limits<double>::epsilon());
        return Eigen::VectorXd(svd.solve(rhs));
    };
    robot->forward_position(q);
    Eigen::MatrixXd const jacobian = robot->calculate_jacobian();
    Eigen::VectorXd const dq = solve(jacobian, twist);

    constexpr double h = 1e-6;
    std::vector<double> ahead = q, behind = q;
    for (std::size_t j = 0; j < n; ++j) {
        ahead[j] += h * dq(Eigen::Index(j));
        behind[j] -= h * dq(Eigen::Index(j));
    }
    robot->forward_position(ahead);
    Eigen::MatrixXd const jacobian_ahead = robot->calculate_jacobian();
    robot->forward_position(behind);
    Eigen::MatrixXd const jacobian_behind = robot->calculate_jacobian();
    Eigen::VectorXd const jacobian_change = (jacobian_ahead - jacobian_behind) / (2 * h) * dq;
    Eigen::VectorXd const ddq = solve(jacobian, twist_dot - jacobian_change);
    if (!dq.allFinite() || !ddq.allFinite()) return std::nullopt;
    return std::make_pair(dq, ddq);
}

// A candidate's mapping that finds no inverse kinematics is no candidate.
std::optional<Trajectory> try_to_map(CartesianPlan const& plan, tervak::Trajectory const& cartesian) {
    try {
        return cartesian_to_joint_trajectory(plan.robot, cartesian, plan.q_reference, plan.base, plan.delta_time);
    } catch (VelkorError const&) {
        return std::nullopt;
    }
}

}  // namespace

// The section is always planned outwards, from q_main at T to F, with the
// joint mapping seeded at q_main; the approach is that trajectory run
// backwards. So both kinds begin or end exactly on q_main's solution branch
// (also on arms with redundant joints, whose solutions drift along the
// path), and the transition state is the outward trajectory's end state.
template <bool retraction>
Trajectory plan_cartesian_section(std::shared_ptr<RobotArm> const& robot,
                                  std::shared_ptr<Environment> const& environment, LinearSection const& section,
                                  std::vector<double> const& q_main, Frame const& T, double delta_time,
                                  std::vector<double> const& q_far, Frame const& F) {
    // Coordinates in a frame fixed to T (in world coordinates a tool pointing
    // down sits right on the Euler angles' wrap, and a small turn could
    // become a sweep of almost a full turn).
    ToolLine line = tool_line(T, F);
    tervak::InputParameter& input = line.input;
    CartesianPlan plan;
    plan.robot = robot;
    plan.first_end = q_main;
    plan.second_end = q_far;
    plan.q_reference = q_main;
    plan.base = line.base;
    plan.speed = std::min(section.speed, 1.0);  // never beyond the robot's own limits
    plan.delta_time = delta_time;
    plan.calculation_failure = section_messages::no_trajectory;
    plan.slowdown_failure = section_messages::no_slower_trajectory;

    tervak::Trajectory cartesian(6);
    Trajectory joints = plan_within_joint_speed_limits(plan, input, cartesian);

    if (section.smooth_transition) {
        // The top speed along the section within the Cartesian limits.
        double top = std::numeric_limits<double>::max();
        bool moves = false;
        for (std::size_t i = 0; i < 6; ++i) {
            double const length = std::abs(input.target_position[i] - input.current_position[i]);
            if (length > 0.0) {
                top = std::min(top, input.max_velocity[i] / length);
                moves = true;
            }
        }
        std::vector<double> const max_velocity = robot->get_max_velocity();
        tervak::Trajectory candidate(6);
        std::vector<double> p(6), v(6), a(6);
        for (int l = 1; moves && l <= transition_steps; ++l) {
            double const k = l * transition_step * top;
            for (std::size_t i = 0; i < 6; ++i) {
                input.target_velocity[i] = (input.target_position[i] - input.current_position[i]) * k;
            }
            if (!calculate_trajectory(input, candidate, delta_time)) continue;
            if (!(candidate.duration <= cartesian.duration)) break;
            // The faster candidate must still keep every joint within its
            // velocity limit, and a stop from where it hands over to the
            // middle part must be free of collisions.
            std::optional<Trajectory> mapped = try_to_map(plan, candidate);
            if (!mapped) break;
            candidate.at_time(candidate.duration, p, v, a);
            auto const moving = moving_joint_state(robot, mapped->positions.back(), p, v, a, plan.base);
            if (!moving) break;
            auto const& [dq, ddq] = *moving;
            mapped->velocities.back().assign(dq.data(), dq.data() + dq.size());
            mapped->accelerations.back().assign(ddq.data(), ddq.data() + ddq.size());
            if (joint_speed_ratio(*mapped, max_velocity) > 1.0) break;
            State const end = mapped->back();
            Waypoint transition(end.position, end.velocity);
            transition.acceleration = end.acceleration;
            if (!is_braking_collision_free(robot, environment, transition, delta_time)) break;
            cartesian = candidate;
            joints = std::move(*mapped);
        }
    }
    if constexpr (retraction) {
        return joints;
    } else {
        return joints.reverse();
    }
}

template Trajectory plan_cartesian_section<true>(std::shared_ptr<RobotArm> const&, std::shared_ptr<Environment> const&,
                                                 LinearSection const&, std::vector<double> const&, Frame const&,
                                                 double, std::vector<double> const&, Frame const&);
template Trajectory plan_cartesian_section<false>(std::shared_ptr<RobotArm> const&, std::shared_ptr<Environment> const&,
                                                  LinearSection const&, std::vector<double> const&, Frame const&,
                                                  double, std::vector<double> const&, Frame const&);

}  // namespace velkor::motion
