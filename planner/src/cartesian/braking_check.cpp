#include "velkor/cartesian/braking_check.hpp"

#include <cmath>

#include "velkor/error.hpp"
#include "velkor/generator_call.hpp"
#include "velkor/tervak/input_parameter.hpp"
#include "velkor/tervak/trajectory.hpp"
#include "velkor/trajectory_collision.hpp"

namespace velkor::motion {

bool is_braking_collision_free(std::shared_ptr<RobotArm> const& robot, std::shared_ptr<Environment> const& environment,
                               Waypoint const& state, double delta_time) {
    std::size_t const n = robot->get_degrees_of_freedom();
    if (state.position.size() != n || state.velocity.size() != n || state.acceleration.size() != n) {
        throw VelkorError("planner", "The state to brake from needs one position, velocity and acceleration per joint "
                                     "of the robot.");
    }
    tervak::InputParameter input(n);
    input.control_interface = tervak::ControlInterface::Velocity;
    input.synchronization = tervak::Synchronization::None;
    input.current_position = state.position;
    input.current_velocity = state.velocity;
    input.current_acceleration = state.acceleration;
    input.target_position = state.position;  // not read under velocity control
    input.target_velocity.assign(n, 0.0);
    input.target_acceleration.assign(n, 0.0);
    input.max_velocity = robot->get_max_velocity();
    input.max_acceleration = robot->get_max_acceleration();
    input.max_jerk = robot->get_max_jerk();

    // A joint whose acceleration still drives its speed up passes a²/(2J)
    // beyond its present speed before any stop or motion from here can turn
    // it down; beyond the velocity limit no motion could go on.
    for (std::size_t j = 0; j < n; ++j) {
        double const v = state.velocity[j];
        double const a = state.acceleration[j];
        if (v * a > 0.0 && std::abs(v) + a * a / (2.0 * input.max_jerk[j]) > input.max_velocity[j] * (1.0 + 1e-9)) {
            return false;
        }
    }

    tervak::Trajectory stop(n);
    if (!calculate_trajectory(input, stop, delta_time)) return false;
    // A stop that runs past a joint's position limit cannot be made either;
    // no motion could go on from that state.
    auto const extrema = stop.get_position_extrema();
    auto const minimum = robot->get_min_position();
    auto const maximum = robot->get_max_position();
    for (std::size_t j = 0; j < n; ++j) {
        if (extrema[j].min < minimum[j] || extrema[j].max > maximum[j]) return false;
    }
    return !check_trajectory_collision(*environment->collision, robot, stop);
}

}  // namespace velkor::motion
