// Planning a low-level motion: one call of the trajectory generator through
// the motion's intermediate positions, without collision checking.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "collision_robot.hpp"
#include "point_to_point/search.hpp"
#include "velkor/error.hpp"
#include "velkor/generator_call.hpp"
#include "velkor/limit_ratios.hpp"
#include "velkor/planner.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/sample_trajectory.hpp"
#include "velkor/tervak/tervak.hpp"
#include "velkor/thin_intermediate_positions.hpp"
#include "velkor/whole_periods.hpp"

namespace velkor {

namespace {

std::string const module = "planner";

// Above this many intermediate positions the list is thinned out first.
constexpr std::size_t max_generator_waypoints = 24;
// Rounds of the waypoints calculator's optimisation of the boundary states.
constexpr std::size_t waypoint_budget = 256;
constexpr double first_thinning_tolerance = 1e-9;
// Rounding of a velocity held at its limit, relative to the limit.
constexpr double velocity_slack = 1e-9;
// Absolute: the sampler moves the positions by the steps the generator
// leaves between sections and at its end (each within its position
// precision) and takes them back over the motion, which adds velocities of
// at most twice their sum over the duration; and it takes up the velocity
// steps between sections (within its velocity precision).
double sampled_velocity_slack(tervak::InputParameter const& input, double duration) {
    double const steps =
        static_cast<double>(input.intermediate_positions.size() + 1) * tervak::Profile::position_precision;
    return tervak::Profile::velocity_precision + (duration > 0.0 ? 2.0 * steps / duration : 0.0);
}

// A joint vector of the motion: one finite value per degree of freedom, or
// none at all where an empty vector means rest (a velocity or acceleration
// left unset).
std::vector<double> checked(Robot const& robot, std::vector<double> const& values, bool empty_is_rest,
                            char const* what) {
    if (values.empty() && empty_is_rest) return std::vector<double>(robot.get_degrees_of_freedom(), 0.0);
    robot.require_finite_joint_values(values, what, module.c_str());
    return values;
}

// The velocity limits widened, as the position limits are, to what the
// start state itself forces: its speed, and the speed it reaches while its
// acceleration is brought to zero at the jerk limit. The generator brings a
// start beyond the limits back within them; the samples on the way there
// are the start's, not faults of the trajectory.
std::vector<double> velocity_limits_from(tervak::InputParameter const& input) {
    std::vector<double> limits = input.max_velocity;
    for (std::size_t i = 0; i < limits.size(); ++i) {
        double const v = input.current_velocity[i];
        double const a = input.current_acceleration[i];
        double const peak = v + a * std::abs(a) / (2.0 * input.max_jerk[i]);
        limits[i] = std::max({limits[i], std::abs(v), std::abs(peak)});
    }
    return limits;
}

// What a sampled trajectory breaks first: the position limits (with the
// generator's rounding slack) or the velocity limits; nothing when neither.
std::optional<std::string> limit_fault(Trajectory const& trajectory, Robot const& robot,
                                       tervak::InputParameter const& input, std::vector<double> const& min_position,
                                       std::vector<double> const& max_position) {
    for (auto const& q : trajectory.positions) {
        for (std::size_t i = 0; i < min_position.size(); ++i) {
            if (q[i] > max_position[i] + tervak::Calculator::position_limit_slack(max_position[i]) ||
                q[i] < min_position[i] - tervak::Calculator::position_limit_slack(min_position[i])) {
                return "leave the joint position limits";
            }
        }
    }
    std::vector<double> velocity_limits = velocity_limits_from(input);
    double const slack = sampled_velocity_slack(input, trajectory.duration);
    for (double& limit : velocity_limits) limit += slack;
    if (motion::joint_limit_ratios(trajectory, velocity_limits, robot.get_max_acceleration(), robot.get_max_jerk())
            .velocity > 1.0 + velocity_slack) {
        return "exceed the joint velocity limits";
    }
    return std::nullopt;
}

// Why the generator refuses an input, as far as the request can mend it:
// the goal state beyond the limits (the start state may lie beyond them and
// is brought back), or options that do not go with intermediate positions.
std::string invalid_input_reason(tervak::InputParameter const& input) {
    bool const position_control = input.control_interface == tervak::ControlInterface::Position;
    for (std::size_t i = 0; i < input.degrees_of_freedom; ++i) {
        double const af = input.target_acceleration[i];
        double const a_max = input.max_acceleration[i];
        if (std::abs(af) > a_max) return "its goal acceleration is beyond the joint acceleration limits";
        if (!position_control) continue;
        double const vf = input.target_velocity[i];
        double const v_max = input.max_velocity[i];
        if (std::abs(vf) > v_max) return "its goal velocity is beyond the joint velocity limits";
        // Arriving with this acceleration, the joint was faster before.
        double const before = vf - af * af / (2.0 * input.max_jerk[i]) * (af > 0 ? 1.0 : -1.0);
        if (af != 0.0 && std::abs(before) > v_max) {
            return "its goal acceleration cannot be reached without passing a joint velocity limit";
        }
    }
    if (position_control && !input.intermediate_positions.empty()) {
        if (input.minimum_duration) return "intermediate positions cannot be combined with a minimum duration";
        if (input.duration_discretization == tervak::DurationDiscretization::Discrete) {
            return "intermediate positions cannot be combined with discrete durations";
        }
    }
    return "its limits, states or options do not fit together";
}

}  // namespace

std::optional<Trajectory> Planner::_plan(LowLevelMotion const& motion) {
    auto const started = std::chrono::steady_clock::now();
    std::shared_ptr<Robot> const robot = motion.robot ? motion.robot : environment->get_robot("");
    std::shared_ptr<Robot> const posed_robot = motion.shared_robot ? motion.shared_robot : robot;
    std::size_t const dof = robot->get_degrees_of_freedom();
    std::size_t const count = motion.intermediate_positions.size();

    // Every vector is checked before the thinning or the generator reads it.
    tervak::InputParameter input(dof, count);
    input.control_interface = static_cast<tervak::ControlInterface>(motion.control_interface);
    input.synchronization = static_cast<tervak::Synchronization>(motion.synchronization);
    input.duration_discretization = static_cast<tervak::DurationDiscretization>(motion.duration_discretization);
    input.current_position = checked(*robot, motion.start.position, false, "Start waypoint");
    input.current_velocity = checked(*robot, motion.start.velocity, true, "Start velocity");
    input.current_acceleration = checked(*robot, motion.start.acceleration, true, "Start acceleration");
    input.target_position = checked(*robot, motion.goal.position, false, "Goal waypoint");
    input.target_velocity = checked(*robot, motion.goal.velocity, true, "Goal velocity");
    input.target_acceleration = checked(*robot, motion.goal.acceleration, true, "Goal acceleration");
    for (auto const& position : motion.intermediate_positions) {
        input.intermediate_positions.push_back(checked(*robot, position, false, "Intermediate waypoint"));
    }
    input.max_velocity = robot->get_max_velocity();
    input.max_acceleration = robot->get_max_acceleration();
    input.max_jerk = robot->get_max_jerk();
    input.minimum_duration = motion.minimum_duration;

    // The trajectory keeps the joint position limits, as every other result
    // does: the goal and the positions it passes must lie within them, and a
    // start beyond a limit widens that limit just enough to leave from there.
    auto const min_position = robot->get_min_position();
    auto const max_position = robot->get_max_position();
    if (input.control_interface == tervak::ControlInterface::Position) {
        motion::require_within_limits(input.target_position, min_position, max_position, "Goal position");
        for (auto const& position : input.intermediate_positions) {
            motion::require_within_limits(position, min_position, max_position, "Intermediate position");
        }
    }
    input.min_position = min_position;
    input.max_position = max_position;
    for (std::size_t i = 0; i < dof; ++i) {
        (*input.min_position)[i] = std::min(min_position[i], input.current_position[i]);
        (*input.max_position)[i] = std::max(max_position[i], input.current_position[i]);
    }

    auto generator = motion::make_generator(dof, count, delta_time);
    motion::set_waypoint_budget(generator, waypoint_budget);

    // Long lists are thinned from the complete list again with doubled
    // tolerances until few enough positions are left.
    std::vector<std::vector<double>> kept = input.intermediate_positions;
    std::vector<double> tolerances(dof, first_thinning_tolerance);
    while (kept.size() > max_generator_waypoints) {
        kept = motion::thin_intermediate_positions(generator, input, tolerances);
        for (double& tolerance : tolerances) tolerance *= 2.0;
    }
    input.intermediate_positions = kept;

    // A rejected input or a failed calculation is an error, never a partly
    // written trajectory handed back as a result.
    tervak::Trajectory trajectory(dof, count);
    int const status = motion::generate(generator, input, trajectory, delta_time);
    if (status < 0) {
        last_calculation_result = Result::UnknownError;
        last_calculation_duration = point_to_point::elapsed_milliseconds(started);
        if (status == tervak::InvalidInput) {
            throw VelkorError(
                module, "The low-level motion '" + motion.name +
                            "' is not a valid input of the trajectory generator: " + invalid_input_reason(input) + ".");
        }
        if (status == tervak::PositionLimitViolated) {
            throw VelkorError(module, "The low-level motion '" + motion.name + "' would leave the joint position limits.");
        }
        throw VelkorError(module, "Could not calculate a trajectory for the low-level motion '" + motion.name +
                                      "' (status " + std::to_string(status) + ").");
    }

    // A goal in motion hands over to whatever follows: the motion then lasts
    // whole control periods (a little slower where it does not already), so
    // that its last step is one period too.
    regenerate_in_whole_periods(generator, input, trajectory, delta_time);

    // A joint that reaches its goal state before the others carries on in
    // it, at the goal's velocity and acceleration, until the last one
    // arrives (without synchronisation): the generator's position test ends
    // with each joint's profile, so the samples are held to the limits too.
    Trajectory sampled = sample_trajectory(trajectory, motion.name, robot, std::nullopt, delta_time);
    if (auto const fault = limit_fault(sampled, *robot, input, *input.min_position, *input.max_position)) {
        last_calculation_result = Result::UnknownError;
        last_calculation_duration = point_to_point::elapsed_milliseconds(started);
        throw VelkorError(module, "The low-level motion '" + motion.name + "' would " + *fault + ".");
    }

    // The robot is left where the trajectory ends: past the goal for a joint
    // that carries on at its goal velocity.
    if (auto const arm = std::dynamic_pointer_cast<RobotArm>(motion.shared_robot)) {
        arm->set_position(sampled.positions.back());
    }
    // A robot outside the environment has no parts there to pose (its id may
    // be that of a robot of the environment).
    if (in_environment(*environment, posed_robot)) {
        environment->collision->update_joint_position(posed_robot, sampled.positions.back());
    }

    last_calculation_result = Result::Working;
    last_calculation_duration = point_to_point::elapsed_milliseconds(started);
    logger->log(telemetry::Log{last_calculation_result, "planner", robot, input.current_position, input.target_position,
                               trajectory.duration, last_calculation_duration});
    return sampled;
}

}  // namespace velkor
