/*
 * Scores a planned motion for an optimiser: its duration, plus a joint-space path length and the
 * worst tool tilt where their weights are positive. The objective unpacks a flat vector into
 * intermediate positions, lets the calculator fill the trajectory, and scores it only once the
 * calculation and the collision check have passed. The input and trajectory behind the data
 * pointer are reused from call to call, so afterwards they reflect the last candidate tried, not
 * necessarily the best.
 */
#include "velkor/loss.hpp"

#include <cmath>

#include "velkor/flattening.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/trajectory_collision.hpp"

namespace velkor {

namespace {

// Both ends are sampled, so 32 samples span 31 equal steps; the count must stay above 1 because
// the step divides by one less.
constexpr std::size_t orientation_samples = 32;

// Sums the straight joint-space distances between consecutive positions, not the length of the
// curve driven: (0,0), (3,4), (3,0) gives 5 + 4 = 9.
double path_length(tervak::InputParameter const& input) {
    std::size_t const dof = input.degrees_of_freedom;
    double length = 0.0;
    std::vector<double> const* previous = &input.current_position;
    auto add = [&](std::vector<double> const& next) {
        double squared = 0.0;
        for (std::size_t j = 0; j < dof; ++j) {
            double const d = next[j] - (*previous)[j];
            squared += d * d;
        }
        length += std::sqrt(squared);
        previous = &next;
    };
    for (auto const& position : input.intermediate_positions) add(position);
    add(input.target_position);
    return length;
}

// The largest angle between a tool's z-axis and the target direction.
double orientation_deviation(std::shared_ptr<Robot> const& robot, Motion const& motion,
                             tervak::Trajectory const& trajectory) {
    Eigen::Vector3d const target(motion.orientation_target[0], motion.orientation_target[1],
                                 motion.orientation_target[2]);
    std::size_t const dof = trajectory.degrees_of_freedom;
    std::vector<double> position(dof), velocity(dof), acceleration(dof);
    double deviation = 0.0;
    for (std::size_t k = 0; k < orientation_samples; ++k) {
        double const t = static_cast<double>(k) * trajectory.duration / static_cast<double>(orientation_samples - 1);
        trajectory.at_time(t, position, velocity, acceleration);
        // The tool poses below are read from the robot itself, so it must be posed first; the
        // earlier pose is not restored afterwards.
        robot->forward_position(position);
        for (auto arm = robot->get_next_arm(std::shared_ptr<RobotArm const>{}); arm; arm = robot->get_next_arm(arm)) {
            Eigen::Vector3d const z = arm->tcp_position().linear().col(2);
            double const angle = std::acos(z.dot(target) / (target.norm() * z.norm()));
            if (angle > deviation) deviation = angle;  // NaN (rounding past ±1) leaves it
        }
    }
    return deviation;
}

}  // namespace

double input_loss(Motion const& motion, tervak::InputParameter const& input) {
    if (!(motion.path_length_loss_weight > 0.0)) return 0.0;
    // With weight 0.1, length 9 and two joints this adds 0.45.
    return motion.path_length_loss_weight * path_length(input) / static_cast<double>(input.degrees_of_freedom);
}

double calculate_loss(std::shared_ptr<Robot> const& robot, Motion const& motion, tervak::InputParameter const& input,
                      tervak::Trajectory const& trajectory) {
    double loss = trajectory.duration + input_loss(motion, input);
    if (motion.orientation_loss_weight > 0.0) {
        loss += motion.orientation_loss_weight * orientation_deviation(robot, motion, trajectory);
    }
    return loss;
}

double final_optimization_objective(std::vector<double> const& x, std::vector<double>&, void* data) {
    auto& d = *static_cast<FinalOptimizationData*>(data);
    d.input->intermediate_positions = from_flattened(x, d.degrees_of_freedom);
    // The calculator also rejects a trajectory that leaves the joint limits.
    int const status = d.calculator->calculate(*d.input, *d.trajectory, 0.01, d.start);
    // Failed and colliding candidates score alike, so collision_loss has to exceed the loss of
    // usable ones for the optimiser to avoid them.
    if (status < 0) return d.collision_loss;
    if (check_trajectory_collision(*d.collision, d.robot, *d.trajectory)) return d.collision_loss;
    return calculate_loss(d.robot, *d.motion, *d.input, *d.trajectory);
}

}  // namespace velkor
