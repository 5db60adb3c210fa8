/*
 * Sizes the per-DOF vectors of an input and gives them their starting values. The constructors
 * call resize before they fill, because resize adds new DOFs as disabled and the fill then enables
 * them.
 */
#include "velkor/tervak/input_parameter.hpp"

#include <algorithm>

namespace velkor::tervak {

InputParameter::InputParameter(std::size_t dofs) : degrees_of_freedom(dofs) {
    resize(dofs);
    std::fill(current_velocity.begin(), current_velocity.end(), 0.0);
    std::fill(current_acceleration.begin(), current_acceleration.end(), 0.0);
    std::fill(target_velocity.begin(), target_velocity.end(), 0.0);
    std::fill(target_acceleration.begin(), target_acceleration.end(), 0.0);
    std::fill(enabled.begin(), enabled.end(), true);
}

InputParameter::InputParameter(std::size_t dofs, std::size_t max_number_of_waypoints) : degrees_of_freedom(dofs) {
    intermediate_positions.reserve(max_number_of_waypoints);
    resize(dofs);
    std::fill(enabled.begin(), enabled.end(), true);
}

// Values of DOFs that remain are kept. The optional limits and the waypoints are not resized here,
// so after a change of size they must be set again to pass the calculator's size check.
void InputParameter::resize(std::size_t dofs) {
    degrees_of_freedom = dofs;
    for (auto* values : {&current_position, &current_velocity, &current_acceleration, &target_position,
                         &target_velocity, &target_acceleration, &max_velocity, &max_acceleration, &max_jerk}) {
        values->resize(dofs);
    }
    enabled.resize(dofs, false);
}

}  // namespace velkor::tervak
