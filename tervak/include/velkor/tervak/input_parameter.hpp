/*
 * Plain data that a caller fills in and Calculator::calculate reads. The vectors are public and
 * can change length independently of degrees_of_freedom, so agreement between them is a
 * precondition; Calculator::has_consistent_sizes tests it, and InvalidInput is the status for a
 * mismatch.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velkor::tervak {

// Velocity control has no position target and no velocity limits: Profile::check_velocity_control
// compares only the final velocity and acceleration.
enum class ControlInterface : std::uint32_t { Position = 0, Velocity = 1 };
enum class Synchronization : std::uint32_t { Phase = 0, Time = 1, TimeIfNecessary = 2, None = 3 };
enum class DurationDiscretization : std::uint32_t { Continuous = 0, Discrete = 1 };

// Everything a calculation needs: current and target states, limits and
// options, per degree of freedom.
struct InputParameter {
    std::size_t degrees_of_freedom;
    ControlInterface control_interface{ControlInterface::Position};
    Synchronization synchronization{Synchronization::Time};
    DurationDiscretization duration_discretization{DurationDiscretization::Continuous};

    std::vector<double> current_position;
    std::vector<double> current_velocity;
    std::vector<double> current_acceleration;
    std::vector<double> target_position;
    std::vector<double> target_velocity;
    std::vector<double> target_acceleration;
    std::vector<double> max_velocity;
    std::vector<double> max_acceleration;
    std::vector<double> max_jerk;
    std::optional<std::vector<double>> min_velocity;
    std::optional<std::vector<double>> min_acceleration;

    // The outer index is the waypoint or section, the inner one the degree of freedom. Two
    // intermediate positions make three sections.
    std::vector<std::vector<double>> intermediate_positions;
    std::optional<std::vector<std::vector<double>>> per_section_max_velocity;
    std::optional<std::vector<std::vector<double>>> per_section_max_acceleration;
    std::optional<std::vector<std::vector<double>>> per_section_max_jerk;
    std::optional<std::vector<std::vector<double>>> per_section_min_velocity;
    std::optional<std::vector<std::vector<double>>> per_section_min_acceleration;

    // Tested on the finished trajectory, with slack for rounding: 1e-12 for a limit of 0.5, 2e-10
    // for a limit of 200.
    std::optional<std::vector<double>> max_position;
    std::optional<std::vector<double>> min_position;

    std::vector<bool> enabled;
    // When present, these need one entry per degree of freedom, like the other optional vectors.
    std::optional<std::vector<ControlInterface>> per_dof_control_interface;
    std::optional<std::vector<Synchronization>> per_dof_synchronization;

    std::optional<double> minimum_duration;

    // Explicit, so that a bare count does not silently convert to an input.
    explicit InputParameter(std::size_t dofs);
    InputParameter(std::size_t dofs, std::size_t max_number_of_waypoints);

    // Resizes the per-DOF state and limit vectors (keeping values) and the
    // enabled flags (new flags false).
    void resize(std::size_t dofs);
};

}  // namespace velkor::tervak
