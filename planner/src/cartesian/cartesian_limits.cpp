/*
 * Lowers a generator input's six Cartesian velocity, acceleration and jerk limits to a share of
 * what the joint limits allow at configuration `q`, found through the Jacobian there.
 */
#include "velkor/cartesian/cartesian_limits.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "velkor/error.hpp"

namespace velkor::motion {

namespace {

// Share of the joint-derived bound that the Cartesian limits use.
constexpr double cartesian_limit_factor = 0.36;

}  // namespace

void apply_cartesian_limits(std::vector<double> const& q, std::shared_ptr<RobotArm> const& robot,
                            tervak::InputParameter& input, double speed) {
    // The six Cartesian coordinates are written in place.
    for (auto const* limits : {&input.max_velocity, &input.max_acceleration, &input.max_jerk}) {
        // Checked before the robot is posed, so a throw leaves robot and input untouched.
        if (limits->size() != 6) {
            throw VelkorError("planner", "The Cartesian limits need an input with six coordinates, but it has " +
                                             std::to_string(limits->size()) + ".");
        }
    }
    // The Jacobian call takes no configuration, so the robot must be posed at `q` first; it stays
    // there afterwards.
    robot->forward_position(q);
    Eigen::MatrixXd const jacobian = robot->calculate_jacobian();
    std::vector<double> const joint_velocity = robot->get_max_velocity();
    std::vector<double> const joint_acceleration = robot->get_max_acceleration();
    std::vector<double> const joint_jerk = robot->get_max_jerk();

    // Absolute values add up the joints' largest contributions: entries 0.5 and -0.2 with limits 2
    // and 1 give 1.2, times 0.36 at speed 1 is 0.432.
    auto bound = [&](Eigen::Index row, std::vector<double> const& limits) {
        double sum = 0.0;
        for (Eigen::Index j = 0; j < jacobian.cols(); ++j) sum += std::abs(jacobian(row, j)) * limits[j];
        return cartesian_limit_factor * speed * sum;
    };
    for (Eigen::Index i = 0; i < 6; ++i) {
        // Limits only ever fall, so calls at several configurations keep the tightest.
        input.max_velocity[i] = std::min(input.max_velocity[i], bound(i, joint_velocity));
        input.max_acceleration[i] = std::min(input.max_acceleration[i], bound(i, joint_acceleration));
        input.max_jerk[i] = std::min(input.max_jerk[i], bound(i, joint_jerk));
    }
}

}  // namespace velkor::motion
