#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "velkor/tervak/block.hpp"
#include "velkor/tervak/input_parameter.hpp"
#include "velkor/tervak/position_step3.hpp"
#include "velkor/tervak/profile.hpp"
#include "velkor/tervak/trajectory.hpp"

namespace velkor::tervak {

// State of one DOF at a section boundary.
struct BoundaryState {
    double position{0.0};
    double velocity{0.0};
    double acceleration{0.0};
};

// Limits of one DOF in one section.
struct SectionLimits {
    double max_velocity{0.0};
    double min_velocity{0.0};
    double max_acceleration{0.0};
    double min_acceleration{0.0};
    double max_jerk{0.0};
};

// Velocities and accelerations of every DOF at the intermediate positions
// (row k: position k), as Trajectory::get_intermediate_states gives them.
struct IntermediateStates {
    std::vector<std::vector<double>> velocities;
    std::vector<std::vector<double>> accelerations;
};

// Trajectory through the intermediate positions under position control: one
// synchronised section between consecutive positions, with the velocities and
// accelerations at the intermediate positions optimised for the shortest
// total duration.
class WaypointsCalculator {
public:
    struct OptimizerState {
        std::size_t global_iteration{0};
        std::size_t local_iteration{0};
        std::vector<double> step_sizes;
        double initial_duration{0.0};

        void reset(double duration);
    };

    // Descent direction of one DOF at one intermediate position; the
    // acceleration part is pre-multiplied by max_jerk / 8 of its section.
    struct UnknownState {
        double velocity_gradient{0.0};
        double acceleration_gradient{0.0};
        double step_scale{1.0};
    };

    // The common duration of one section.
    struct Synchronization {
        std::size_t degrees_of_freedom{0};
        std::vector<Block> blocks;
        double duration{0.0};
        std::optional<std::size_t> limiting_dof;
        std::size_t limiting_kind{0};  // 0: t_min, 1: end of interval a, 2: end of interval b
        std::vector<double> candidate_durations;
        std::vector<std::size_t> candidate_order;

        bool synchronize();
    };

    OptimizerState optimizer_state;
    std::vector<Synchronization> sections;
    std::vector<Synchronization> trial_sections;
    std::vector<std::vector<BoundaryState>> boundary_states;
    std::vector<std::vector<BoundaryState>> trial_boundary_states;
    std::vector<std::vector<UnknownState>> unknown_states;
    std::vector<std::vector<SectionLimits>> section_limits;
    std::vector<double> step_divisors;
    std::vector<double> smoothed_step_divisors;
    double descent_penalty{0.0};
    std::size_t degrees_of_freedom;
    std::size_t max_global_iterations{96};
    std::size_t max_local_iterations{16};

    explicit WaypointsCalculator(std::size_t dofs);
    WaypointsCalculator(std::size_t dofs, std::size_t max_number_of_waypoints);

    void resize(std::size_t number_of_waypoints);

    // With `start` (a row per intermediate position), the optimisation
    // starts from those states, each kept within the limits of the sections
    // on either side, instead of from rest; where they leave a section
    // without a profile, from rest. A start near the optimum (the trajectory
    // of nearby positions) needs fewer rounds to reach it.
    int calculate(InputParameter const& input, Trajectory& trajectory, double delta_time,
                  IntermediateStates const* start = nullptr);
    // The same with given velocities and accelerations at the intermediate
    // positions: no brake, no optimisation.
    int calculate(InputParameter const& input, std::vector<std::vector<double>> const& intermediate_velocities,
                  std::vector<std::vector<double>> const& intermediate_accelerations, Trajectory& trajectory);

    int compute_section_profiles(InputParameter const& input, Trajectory& trajectory);

    void global_optimization(std::vector<std::vector<Profile>>& profiles);
    bool global_line_search(std::vector<std::vector<Profile>>& profiles, std::vector<double>& step_sizes,
                            std::vector<std::vector<UnknownState>>& unknowns, double& new_total, double total,
                            bool& limiting_changed);
    double local_optimization(std::vector<std::vector<Profile>>& profiles);
    bool local_line_search(std::vector<std::vector<Profile>>& profiles, double& step, std::size_t k,
                           double& new_pair_duration, double pair_duration);

private:
    std::vector<char> dof_enabled;
    // Per section: no enabled DOF changes its position over it. The
    // positions stay fixed while the optimiser runs.
    std::vector<char> motionless_sections;
    // Local stage: per intermediate position, the count of accepted trials
    // when its state last changed, and when a visit of it last accepted
    // nothing (0: never).
    std::vector<std::size_t> changed_at;
    std::vector<std::size_t> idle_at;
    // Local line search: the DOFs whose state follows the step and the
    // others, and the blocks (2 * DOF + 0 before, + 1 after the position) of
    // the former, nearly limiting ones first.
    std::vector<std::size_t> stepping_dofs;
    std::vector<std::size_t> still_dofs;
    std::vector<std::size_t> stepping_blocks;
    std::vector<double> block_priority;

    void set_boundaries_and_limits(InputParameter const& input);
    int compute_minimum_durations(Trajectory& trajectory);
    bool run_step1(std::vector<std::vector<Profile>>& profiles, std::size_t section, std::size_t dof,
                   std::vector<std::vector<BoundaryState>> const& boundaries, Block& block);
    // Makes the trial block of a section and DOF the one for the trial
    // boundaries: kept or taken from the accepted section when either was
    // computed for exactly these boundaries, computed otherwise. The same
    // result as computing it.
    bool update_trial_block(std::vector<std::vector<Profile>>& profiles, std::size_t section, std::size_t dof);
    Profile const& section_profile(std::size_t section, std::size_t dof) const;
    DurationGradient section_gradient(std::size_t section, std::size_t dof) const;
    void trial_waypoint_state(std::size_t k, std::size_t dof, double step);
    // Clamps the state of a DOF at intermediate position k (boundary k + 1)
    // into the limits of both its sections.
    void keep_within_limits(std::size_t k, std::size_t dof, BoundaryState& state) const;
    // Sets the states at the intermediate positions from `start` where it
    // is sized for them; false where it is not.
    bool set_start_states(IntermediateStates const& start);
    void set_intermediate_states_at_rest();
    // True when no enabled DOF changes its position over the section.
    bool section_without_motion(std::size_t section) const;
    void find_motionless_sections();
    // Orders the blocks of a local line search at intermediate position k.
    void order_local_blocks(std::size_t k);
};

}  // namespace velkor::tervak
