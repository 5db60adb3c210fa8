#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "velkor/tervak/block.hpp"
#include "velkor/tervak/input_parameter.hpp"
#include "velkor/tervak/profile.hpp"
#include "velkor/tervak/trajectory.hpp"

namespace velkor::tervak {

// Trajectory of all degrees of freedom from the current to the target state
// in one section: minimum durations per DOF, a common duration that no DOF
// blocks, then a profile of that duration for every DOF (or the limiting
// DOF's phase pattern, scaled, when the inputs are collinear).
class TargetCalculator {
public:
    explicit TargetCalculator(std::size_t dofs);

    int calculate(InputParameter const& input, Trajectory& trajectory, double delta_time);

    bool synchronize(std::optional<double> minimum_duration, double& duration, std::optional<std::size_t>& limiting_dof,
                     std::vector<Profile>& profiles, bool discrete_duration, double delta_time);

    bool is_input_collinear(InputParameter const& input, std::vector<double> const& jerk_limits,
                            Profile::Direction limiting_direction, std::size_t limiting_dof);

private:
    std::vector<double> phase_jerks;
    std::vector<double> position_differences;
    std::vector<double> candidate_durations;
    std::vector<std::size_t> candidate_order;
    std::vector<Block> blocks;
    std::vector<double> effective_min_velocity;
    std::vector<double> effective_min_acceleration;
    std::vector<ControlInterface> dof_control_interface;
    std::vector<Synchronization> dof_synchronization;
    std::vector<char> dof_enabled;
    // 1 where the block starts with a motion that skips the start's brake.
    std::vector<char> dof_direct_start;
    std::size_t degrees_of_freedom;

    bool synchronize_phases(InputParameter const& input, Trajectory& trajectory, std::size_t limiting_dof);
};

}  // namespace velkor::tervak
