#include "velkor/tervak/tervak.hpp"

#include <cfloat>
#include <cmath>

namespace velkor::tervak {

bool Tervak::is_input_valid(InputParameter const& input, bool check_current_state, bool check_target_state) const {
    if (!Calculator::has_consistent_sizes(input, degrees_of_freedom)) {
        return false;
    }
    const bool position_control = input.control_interface == ControlInterface::Position;
    for (std::size_t i = 0; i < degrees_of_freedom; ++i) {
        const double jMax = input.max_jerk[i];
        if (std::isnan(jMax) || jMax <= DBL_MIN) {
            return false;
        }
        const double aMax = input.max_acceleration[i];
        if (std::isnan(aMax) || aMax <= DBL_MIN) {
            return false;
        }
        const double aMin = input.min_acceleration ? (*input.min_acceleration)[i] : -aMax;
        if (std::isnan(aMin) || aMin >= -DBL_MIN) {
            return false;
        }
        const double a0 = input.current_acceleration[i];
        const double af = input.target_acceleration[i];
        if (std::isnan(a0) || std::isnan(af)) {
            return false;
        }
        if ((check_current_state && (a0 > aMax || a0 < aMin)) || (check_target_state && (af > aMax || af < aMin))) {
            return false;
        }
        const double v0 = input.current_velocity[i];
        const double vf = input.target_velocity[i];
        if (std::isnan(v0) || std::isnan(vf)) {
            return false;
        }
        if (!position_control) {
            continue;
        }
        if (std::isnan(input.current_position[i]) || std::isnan(input.target_position[i])) {
            return false;
        }
        const double vMax = input.max_velocity[i];
        if (std::isnan(vMax) || vMax <= DBL_MIN) {
            return false;
        }
        const double vMin = input.min_velocity ? (*input.min_velocity)[i] : -vMax;
        if (std::isnan(vMin) || vMin >= -DBL_MIN) {
            return false;
        }
        if ((check_current_state && (v0 > vMax || v0 < vMin)) || (check_target_state && (vf > vMax || vf < vMin))) {
            return false;
        }
        if (check_current_state) {
            const double A = a0 * a0 / (2 * jMax);
            if ((a0 > 0 && v0 + A > vMax) || (a0 < 0 && v0 - A < vMin)) {
                return false;
            }
        }
        if (check_target_state) {
            const double B = af * af / (2 * jMax);
            if ((af < 0 && vf + B > vMax) || (af > 0 && vf - B < vMin)) {
                return false;
            }
        }
    }
    if (!input.intermediate_positions.empty() && position_control) {
        return input.intermediate_positions.size() <= max_number_of_waypoints && !input.minimum_duration &&
               input.duration_discretization != DurationDiscretization::Discrete;
    }
    return input.duration_discretization == DurationDiscretization::Continuous || delta_time > 0;
}

}  // namespace velkor::tervak
