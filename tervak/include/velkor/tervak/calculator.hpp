#pragma once

#include <cstddef>

#include "velkor/tervak/calculation_status.hpp"
#include "velkor/tervak/input_parameter.hpp"
#include "velkor/tervak/target_calculator.hpp"
#include "velkor/tervak/trajectory.hpp"
#include "velkor/tervak/waypoints_calculator.hpp"

namespace velkor::tervak {

// Entry of the generator: runs the calculation for an input and checks the
// finished trajectory against the optional position limits.
class Calculator {
public:
    TargetCalculator target_calculator;
    WaypointsCalculator waypoints_calculator;

    explicit Calculator(std::size_t dofs);
    Calculator(std::size_t dofs, std::size_t max_number_of_waypoints);

    // A CalculationStatus: 0 on success, negative on failure. Never throws.
    // `start`: where the optimisation at the intermediate positions starts
    // (WaypointsCalculator::calculate); from rest without it.
    int calculate(InputParameter const& input, Trajectory& trajectory, double delta_time,
                  IntermediateStates const* start = nullptr);

    // True when the trajectory leaves the input's position limits by more
    // than position_limit_slack (rounding of a position reached on a limit).
    // Clients that sample an accepted trajectory clamp its positions to the
    // limits: whatever lies beyond them is rounding.
    static bool does_violate_position_limits(InputParameter const& input, Trajectory& trajectory);

    // How far beyond a position limit an extremum may lie by rounding alone:
    // position_limit_tolerance relative to the limit (absolute below 1).
    static double position_limit_slack(double limit);
    static constexpr double position_limit_tolerance = 1e-12;

    // True when every per-DOF vector of the input (and of its optional fields)
    // holds exactly `dofs` entries.
    static bool has_consistent_sizes(InputParameter const& input, std::size_t dofs);

private:
    std::size_t degrees_of_freedom;
};

}  // namespace velkor::tervak
