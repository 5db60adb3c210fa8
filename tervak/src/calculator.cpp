/*
 * Turns one input into a trajectory: the vector sizes are checked, either the waypoint or the
 * single-target calculator fills the trajectory, and the outcome is then held against the optional
 * position limits. The size check has to come first, because the limit check indexes the vectors
 * by DOF without looking at their length. The limit check has to come last, as it reads the
 * finished profiles; a trajectory reported as PositionLimitViolated has therefore already been
 * written.
 */
#include "velkor/tervak/calculator.hpp"

#include <algorithm>
#include <cmath>

namespace velkor::tervak {

Calculator::Calculator(std::size_t dofs)
    : target_calculator(dofs), waypoints_calculator(dofs), degrees_of_freedom(dofs) {}

Calculator::Calculator(std::size_t dofs, std::size_t max_number_of_waypoints)
    : target_calculator(dofs), waypoints_calculator(dofs, max_number_of_waypoints), degrees_of_freedom(dofs) {}

bool Calculator::has_consistent_sizes(InputParameter const& input, std::size_t dofs) {
    auto sized = [dofs](auto const& values) { return values.size() == dofs; };
    // An optional that is not set passes; one that is set must hold a value for each DOF.
    auto sized_optional = [&](auto const& values) { return !values || sized(*values); };
    auto sized_sections = [&](auto const& sections) {
        if (!sections) {
            return true;
        }
        // Waypoints split the path into one section more than their number: with 2 intermediate
        // positions, a per-section limit needs 3 entries, each sized to the DOFs.
        if (sections->size() != input.intermediate_positions.size() + 1) {
            return false;
        }
        for (auto const& section : *sections) {
            if (!sized(section)) {
                return false;
            }
        }
        return true;
    };
    if (input.degrees_of_freedom != dofs || !sized(input.current_position) || !sized(input.current_velocity) ||
        !sized(input.current_acceleration) || !sized(input.target_position) || !sized(input.target_velocity) ||
        !sized(input.target_acceleration) || !sized(input.max_velocity) || !sized(input.max_acceleration) ||
        !sized(input.max_jerk) || !sized(input.enabled) || !sized_optional(input.min_velocity) ||
        !sized_optional(input.min_acceleration) || !sized_optional(input.max_position) ||
        !sized_optional(input.min_position) || !sized_optional(input.per_dof_control_interface) ||
        !sized_optional(input.per_dof_synchronization)) {
        return false;
    }
    for (auto const& position : input.intermediate_positions) {
        if (!sized(position)) {
            return false;
        }
    }
    return sized_sections(input.per_section_max_velocity) && sized_sections(input.per_section_max_acceleration) &&
           sized_sections(input.per_section_max_jerk) && sized_sections(input.per_section_min_velocity) &&
           sized_sections(input.per_section_min_acceleration);
}

int Calculator::calculate(InputParameter const& input, Trajectory& trajectory, double delta_time,
                          IntermediateStates const* start) {
    if (!has_consistent_sizes(input, degrees_of_freedom)) {
        return InvalidInput;
    }
    // Velocity control ignores the intermediate positions.
    const bool through_waypoints =
        !input.intermediate_positions.empty() && input.control_interface == ControlInterface::Position;
    // Only the waypoint branch receives `start`; a single-target calculation ignores it.
    const int result = through_waypoints ? waypoints_calculator.calculate(input, trajectory, delta_time, start)
                                         : target_calculator.calculate(input, trajectory, delta_time);
    if (result != Success) {
        return result;
    }
    return does_violate_position_limits(input, trajectory) ? PositionLimitViolated : Success;
}

// The tolerance is relative for limits beyond 1 and absolute below: a limit of 50 gets 50 times
// the tolerance, one of 0.2 or 0 gets the tolerance itself, so the slack never shrinks to nothing.
double Calculator::position_limit_slack(double limit) {
    return position_limit_tolerance * std::max(1.0, std::abs(limit));
}

bool Calculator::does_violate_position_limits(InputParameter const& input, Trajectory& trajectory) {
    if (!input.max_position && !input.min_position) {
        return false;
    }
    // The extrema of every DOF over all sections, without allocating. A
    // target on a limit is reached by integrating the phases, which may end
    // a few ulps beyond it: that is rounding, not a violation.
    for (std::size_t i = 0; i < trajectory.degrees_of_freedom; ++i) {
        // Profiles are indexed by section first and DOF second. An unset limit short-circuits
        // before it is dereferenced, so either limit may be given alone.
        for (auto const& section : trajectory.profiles) {
            const PositionBound bound = section[i].get_position_bound();
            const bool above = input.max_position &&
                               bound.max > (*input.max_position)[i] + position_limit_slack((*input.max_position)[i]);
            const bool below = input.min_position &&
                               bound.min < (*input.min_position)[i] - position_limit_slack((*input.min_position)[i]);
            if (above || below) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace velkor::tervak
