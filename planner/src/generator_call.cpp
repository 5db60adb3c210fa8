#include "velkor/generator_call.hpp"

#include "velkor/tervak/tervak.hpp"

namespace velkor::motion {

bool calculate_trajectory(tervak::InputParameter const& input, tervak::Trajectory& trajectory, double delta_time) {
    std::size_t const n = input.degrees_of_freedom;
    tervak::Tervak generator{tervak::Calculator(n), 0, n, delta_time};
    if (!generator.is_input_valid(input, false, true)) return false;
    return generator.calculator.calculate(input, trajectory, delta_time) == 0;
}

}  // namespace velkor::motion
