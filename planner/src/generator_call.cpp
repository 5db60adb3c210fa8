/*
 * Builds the tervak generator, sets its iteration limits and runs it, with the input validated
 * before any calculation. A status code carries the outcome, except in the one-shot call, which
 * builds its own generator without waypoints and reduces the status to a bool.
 */
#include "velkor/generator_call.hpp"

#include "velkor/tervak/calculation_status.hpp"

namespace velkor::motion {

tervak::Tervak make_generator(std::size_t dof, std::size_t waypoints, double delta_time) {
    return tervak::Tervak{tervak::Calculator(dof, waypoints), waypoints, dof, delta_time};
}

void set_waypoint_budget(tervak::Tervak& generator, std::size_t rounds) {
    generator.calculator.waypoints_calculator.max_global_iterations = rounds;
    generator.calculator.waypoints_calculator.max_local_iterations = rounds;
}

int generate(tervak::Tervak& generator, tervak::InputParameter const& input, tervak::Trajectory& trajectory,
             double delta_time) {
    // Rejected input returns before the calculator runs, so the trajectory is not touched.
    if (!generator.is_input_valid(input, false, true)) return tervak::InvalidInput;
    return generator.calculator.calculate(input, trajectory, delta_time);
}

int generate_through_states(tervak::Tervak& generator, tervak::InputParameter const& input,
                            std::vector<std::vector<double>> const& velocities,
                            std::vector<std::vector<double>> const& accelerations, tervak::Trajectory& trajectory) {
    // This path calls the waypoint calculator directly with the caller's velocities and
    // accelerations, so the size check is made here first.
    tervak::Calculator& calculator = generator.calculator;
    if (!generator.is_input_valid(input, false, true) ||
        !tervak::Calculator::has_consistent_sizes(input, generator.degrees_of_freedom)) {
        return tervak::InvalidInput;
    }
    int const status = calculator.waypoints_calculator.calculate(input, velocities, accelerations, trajectory);
    if (status != tervak::Success) return status;
    // The check needs a finished trajectory, hence its place after the status test; a violation is
    // reported even though the calculation itself succeeded.
    return tervak::Calculator::does_violate_position_limits(input, trajectory) ? tervak::PositionLimitViolated
                                                                               : tervak::Success;
}

bool calculate_trajectory(tervak::InputParameter const& input, tervak::Trajectory& trajectory, double delta_time) {
    std::size_t const n = input.degrees_of_freedom;
    tervak::Tervak generator{tervak::Calculator(n), 0, n, delta_time};
    return generate(generator, input, trajectory, delta_time) == tervak::Success;
}

}  // namespace velkor::motion
