#pragma once

#include <cstddef>

#include "velkor/tervak/input_parameter.hpp"
#include "velkor/tervak/tervak.hpp"
#include "velkor/tervak/trajectory.hpp"

namespace velkor {

// A controller takes one sample per control period, so a piece of a motion
// that another piece follows must last a whole number of periods: then the
// seam falls on a sample time and the next piece's samples stay on the grid.

// The control periods a piece of `duration` seconds covers: the duration in
// periods rounded up, where a duration within rounding of a whole number of
// periods counts as that number.
std::size_t whole_periods(double duration, double delta_time);

// Stretches a generator input in time so that its time-optimal trajectory,
// which lasts `duration` seconds, lasts whole_periods(duration, delta_time)
// periods instead: the same motion played back slower by the factor
// r = duration / (periods * delta_time) <= 1, its velocity limits and
// boundary velocities scaled by r, its acceleration limits and boundary
// accelerations by r² and its jerk limits by r³, so that every limit still
// holds. False (the input unchanged) when it lasts whole periods already.
bool stretch_to_whole_periods(tervak::InputParameter& input, double duration, double delta_time);

// Whether the input's trajectory ends in motion (a target velocity or
// acceleration): it then hands over to whatever follows at its end.
bool ends_in_motion(tervak::InputParameter const& input);

// For a trajectory of `input` that ends in motion (a target velocity or
// acceleration) and so hands over there: the trajectory of the same input
// calculated by `generator` with its velocity, acceleration and jerk limits
// scaled by ρ, ρ² and ρ³ (ρ < 1; no limit lower than what the start and
// the target states need of it), ρ chosen so that it lasts
// whole_periods(its duration) periods, which keeps every limit; where the
// duration jumps over that (some joint has no profile for the durations
// between), the first whole period after the jump. The boundary states
// stay, so ρ is searched. Through intermediate positions (and without a
// brake in front) the states there are held at those of `trajectory`,
// scaled alike (ρ, ρ²): the sections between them are then the same motion
// played slower and only the first and the last change. A minimum duration
// of the input is rounded up to whole periods first: where it holds the
// motion back, that alone ends it on the grid, at the limits as given.
// Where no ρ gets there (the joint that sets the duration has a target state
// that needs all of its limits, so scaling leaves its duration as it is),
// the generator is asked for the input with a minimum duration of the whole
// periods instead (not through intermediate positions, where it takes none).
// True when `trajectory` lasts whole periods (now or already); false,
// leaving it unchanged, when it ends at rest or neither gets there.
bool regenerate_in_whole_periods(tervak::Tervak& generator, tervak::InputParameter const& input,
                                 tervak::Trajectory& trajectory, double delta_time);

}  // namespace velkor
