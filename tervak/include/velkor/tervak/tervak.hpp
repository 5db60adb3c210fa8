#pragma once

#include <cstddef>

#include "velkor/tervak/calculator.hpp"
#include "velkor/tervak/input_parameter.hpp"

namespace velkor::tervak {

// The generator's top-level record as its clients fill it.
struct Tervak {
    Calculator calculator;
    std::size_t max_number_of_waypoints{0};
    std::size_t degrees_of_freedom{0};
    double delta_time{0.0};

    // Clients call the calculator only after this returned true.
    bool is_input_valid(InputParameter const& input, bool check_current_state, bool check_target_state) const;
};

}  // namespace velkor::tervak
