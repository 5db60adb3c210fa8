#pragma once

// An independent check of a planned trajectory: it looks only at the returned
// samples, the robot's limits and the scene's collision world, and shares no
// code with the planner's own sampling or collision sweeps.

#include <memory>
#include <string>
#include <vector>

#include <velkor/environment/environment.hpp>
#include <velkor/trajectories/trajectory.hpp>

namespace velkor::testing {

struct ValidityTolerances {
    double endpoint = 1e-6;            // |first sample - start|, |last sample - goal| per joint, rad
    double position_limit = 1e-9;      // rad beyond a position limit
    double relative_limit = 1e-6;      // velocity, acceleration and jerk may exceed their limit by this fraction ...
    double absolute_limit = 1e-9;      // ... plus this amount
    double continuity = 1e-7;          // rad/s: slack of the Taylor step's velocity (its position: this times the step)
    double time_step = 1e-9;           // s: spacing of samples off the control period
    double streamed_limit = 1e-6;      // finite differences of streamed positions may exceed a limit by this fraction
    std::size_t collision_substeps = 11;  // collision checks per control period at least, sample itself included
    double collision_joint_step = 1e-3;   // rad: at most this far apart in every joint, the positions checked
    // What the motion kind promises: a piece that hands over to another one
    // in motion does not rest at that end, and linear motions that ignore
    // collisions are not checked for them.
    bool rest_at_start = true;
    bool rest_at_end = true;
    bool collisions = true;
};

// Empty when the trajectory is valid; otherwise one line per kind of fault
// (the first offending sample of each kind):
// - samples: at least one, equal counts of times, positions, velocities and
//   accelerations, each with the robot's number of joints; times start at 0
//   and the last one is the duration;
// - times, as a controller streams the samples, one per control period:
//   consecutive samples are `delta_time` apart (within `time_step`), no time
//   repeats, and only the last step, into a state of rest, may be shorter;
// - the first position is `start`, the last is `goal`, and the robot is at
//   rest at both ends (unless an end is exempted);
// - positions within the robot's position limits; velocities and
//   accelerations within the robot's limits at every sample; jerks, the
//   differences of consecutive accelerations over the time between them,
//   within the jerk limits (with `relative_limit` and `absolute_limit` of
//   slack on the difference);
// - streamed: the velocities, accelerations and jerks of the positions alone,
//   as finite differences at `delta_time` (the robot resting at the start
//   before the first sample and at the goal after the last one, where it
//   rests), within the limits up to `streamed_limit`;
// - the positions follow from the velocities, accelerations and the jerk
//   limit (a Taylor step with bounded jerk reaches the next sample);
// - when `collisions` is set: collision-free at every sample and at
//   positions linearly interpolated between consecutive samples (the lines
//   a controller drives), `collision_substeps` - 1 of them or more, so that
//   no joint moves more than `collision_joint_step` from one to the next;
//   checked with `Environment::check_collision`.
// `start` and `goal` must hold the robot's number of joints (else a fault).
std::vector<std::string> check_trajectory_validity(Trajectory const& trajectory, Environment& environment,
                                                   std::shared_ptr<Robot> const& robot, std::vector<double> const& start,
                                                   std::vector<double> const& goal, double delta_time,
                                                   ValidityTolerances const& tolerances = {});

// The faults one to a line, for a failure message.
std::string joined_faults(std::vector<std::string> const& faults);

}  // namespace velkor::testing
