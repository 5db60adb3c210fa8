/*
 * Checks a motion request against its limits and answers yes or no. The member function confirms
 * the vector sizes, then goes through the degrees of freedom, where the first violation ends the
 * check. Under position control, a request with intermediate positions takes a further path, on
 * which the helper may test the target again, now against the limits of the last section.
 */
#include "velkor/tervak/tervak.hpp"

#include <cfloat>
#include <cmath>
#include <optional>

namespace velkor::tervak {

namespace {

// The target must also be reachable within the limits of the last section
// when per-section limits are given.
bool is_target_within_last_section(InputParameter const& input) {
    // With n intermediate positions there are n + 1 sections, so index n is the last one.
    const std::size_t last = input.intermediate_positions.size();
    for (std::size_t i = 0; i < input.degrees_of_freedom; ++i) {
        auto section = [&](auto const& field) -> std::optional<double> {
            return field ? std::optional<double>((*field)[last][i]) : std::nullopt;
        };
        const auto max_v = section(input.per_section_max_velocity);
        const auto min_v = section(input.per_section_min_velocity);
        const auto max_a = section(input.per_section_max_acceleration);
        const auto min_a = section(input.per_section_min_acceleration);
        const auto max_j = section(input.per_section_max_jerk);
        const double vMax = max_v ? *max_v : input.max_velocity[i];
        // A section maximum given without a section minimum is mirrored and takes precedence over
        // the global minimum: maximum 2 with global minimum -5 gives vMin = -2.
        const double vMin = min_v ? *min_v : (max_v ? -*max_v : (input.min_velocity ? (*input.min_velocity)[i] : -vMax));
        const double aMax = max_a ? *max_a : input.max_acceleration[i];
        const double aMin =
            min_a ? *min_a : (max_a ? -*max_a : (input.min_acceleration ? (*input.min_acceleration)[i] : -aMax));
        const double jMax = max_j ? *max_j : input.max_jerk[i];
        const double vf = input.target_velocity[i];
        const double af = input.target_acceleration[i];
        // The negated comparisons make a NaN limit fail too.
        if (!(jMax > DBL_MIN) || !(aMax > DBL_MIN) || !(aMin < -DBL_MIN) || !(vMax > DBL_MIN) ||
            !(vMin < -DBL_MIN) || vf > vMax || vf < vMin || af > aMax || af < aMin) {
            return false;
        }
        const double B = af * af / (2 * jMax);
        if ((af < 0 && vf + B > vMax) || (af > 0 && vf - B < vMin)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The two flags switch only the range checks on the current and target state; NaN values and
// unusable limits are rejected regardless.
bool Tervak::is_input_valid(InputParameter const& input, bool check_current_state, bool check_target_state) const {
    if (!Calculator::has_consistent_sizes(input, degrees_of_freedom)) {
        return false;
    }
    const bool position_control = input.control_interface == ControlInterface::Position;
    for (std::size_t i = 0; i < degrees_of_freedom; ++i) {
        const double jMax = input.max_jerk[i];
        // NaN needs its own test because NaN <= DBL_MIN is false.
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
        // Under velocity control, positions and velocity limits are not examined, so they may hold
        // anything.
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
            // Velocity still gained while a0 is brought to zero at full jerk. With a0 = 2 and jMax
            // = 4, A is 0.5, so v0 = 1.6 would peak at 2.1 and fails for vMax = 2.
            const double A = a0 * a0 / (2 * jMax);
            if ((a0 > 0 && v0 + A > vMax) || (a0 < 0 && v0 - A < vMin)) {
                return false;
            }
        }
        if (check_target_state) {
            // The same bound looking backwards: a negative af means the velocity was higher by B
            // just before the target, hence the swapped signs.
            const double B = af * af / (2 * jMax);
            if ((af < 0 && vf + B > vMax) || (af > 0 && vf - B < vMin)) {
                return false;
            }
        }
    }
    if (!input.intermediate_positions.empty() && position_control) {
        if (input.intermediate_positions.size() > max_number_of_waypoints || input.minimum_duration ||
            input.duration_discretization == DurationDiscretization::Discrete) {
            return false;
        }
        return !check_target_state || is_target_within_last_section(input);
    }
    // Discrete durations need a positive control cycle; a NaN delta_time fails here as well.
    return input.duration_discretization == DurationDiscretization::Continuous || delta_time > 0;
}

}  // namespace velkor::tervak
