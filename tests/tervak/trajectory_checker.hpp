#pragma once

// Independent verification of generator results: samples a trajectory finely
// through its public time query and checks start state, target, limits,
// continuity and synchronisation. It uses none of the generator's case
// formulas, only the input and the sampled states.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "velkor/tervak/input_parameter.hpp"
#include "velkor/tervak/trajectory.hpp"

namespace velkor::tervak::testing {

struct CheckOptions {
    std::size_t samples{1500};
};

// Empty when the trajectory satisfies the input; otherwise one line per fault.
std::vector<std::string> check_trajectory(InputParameter const& input, Trajectory const& trajectory,
                                          double delta_time, CheckOptions const& options = {});

// The state-to-state input between the boundary states of one section of a
// result with intermediate positions: the section's limits, time
// synchronisation, continuous durations; the first section starts at the
// input's current state (brakes are the calculation's own).
InputParameter section_as_state_to_state(InputParameter const& input, Trajectory const& trajectory,
                                         std::size_t section);

// Random valid inputs of the kinds the generator must handle.
struct RandomInputOptions {
    std::size_t min_dofs{1};
    std::size_t max_dofs{7};
    bool allow_brake{true};           // current states beyond the limits
    bool allow_asymmetric{true};      // explicit minimum limits
    bool allow_velocity_control{true};
    bool allow_disabled{true};
    bool allow_discrete{true};
    bool allow_minimum_duration{true};
    bool allow_moving_target{true};   // non-zero target velocity and acceleration
    std::size_t intermediate_positions{0};
};

InputParameter random_input(std::mt19937_64& rng, RandomInputOptions const& options, bool& discrete);

// Inputs on the edges where the generator's arithmetic is tight, each drawn
// on top of a random input of the given options:
// - OvershootBoundary: current states within a few ulps of the boundary where
//   the velocity just reaches its limit while the acceleration is brought to
//   zero, now and then with the acceleration at its limit;
// - LongMinimumDuration: a minimum duration up to the longest allowed
//   (7600 s), log-uniformly;
// - JustAboveMinimum: boundary accelerations within ulps of their limits;
//   the caller sets the minimum duration just above the result's duration
//   (minimum_duration_above_result below);
// - RepeatedPosition: two equal consecutive intermediate positions (needs
//   options.intermediate_positions >= 2), or the first one equal to a resting
//   start, or the last one equal to the target.
// - BrakeWithDiscreteDurations: starts beyond an acceleration or velocity
//   limit, often far beyond it with a small jerk limit (brakes of seconds),
//   and durations rounded up to the control period;
// - CruiseOverTinyDistance: DOFs moving at a velocity limit (exactly or
//   within ulps, zero acceleration) to a target at the same velocity a tiny
//   distance ahead, now and then with asymmetric limits;
// - TargetBeforeOvershoot: starts inside the limits whose velocity would pass
//   a limit while the acceleration is removed (the limit on that side often
//   small beside the other), with the target on a motion at the jerk limit
//   that reaches it before the velocity turns;
// - ShortReversal: intermediate positions that go back a short way after a
//   long section (needs options.intermediate_positions >= 1), so that the
//   optimised boundary velocities point away from the next position;
// - AccelerationOnTheLimit: boundary accelerations exactly on a limit, with
//   velocities exactly where the limit is just kept (or anywhere that keeps
//   it), every DOF under velocity control in half of the inputs (where the
//   options allow velocity control).
enum class BoundaryKind {
    OvershootBoundary,
    LongMinimumDuration,
    JustAboveMinimum,
    RepeatedPosition,
    BrakeWithDiscreteDurations,
    CruiseOverTinyDistance,
    TargetBeforeOvershoot,
    ShortReversal,
    AccelerationOnTheLimit
};

InputParameter random_boundary_input(std::mt19937_64& rng, RandomInputOptions const& options, BoundaryKind kind,
                                     bool& discrete);

// For JustAboveMinimum: how far above the unconstrained duration the minimum
// duration is set, log-uniformly from 1e-8 s to 0.1 s.
double minimum_duration_above_result(std::mt19937_64& rng);

// Human-readable form of an input, for reproducing a failure.
std::string describe(InputParameter const& input);

}  // namespace velkor::tervak::testing
