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
    if (!generator.is_input_valid(input, false, true)) return tervak::InvalidInput;
    return generator.calculator.calculate(input, trajectory, delta_time);
}

bool calculate_trajectory(tervak::InputParameter const& input, tervak::Trajectory& trajectory, double delta_time) {
    std::size_t const n = input.degrees_of_freedom;
    tervak::Tervak generator{tervak::Calculator(n), 0, n, delta_time};
    return generate(generator, input, trajectory, delta_time) == tervak::Success;
}

}  // namespace velkor::motion
