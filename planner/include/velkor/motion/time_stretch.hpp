#pragma once

#include <vector>

#include "velkor/robots/robot.hpp"
#include "velkor/trajectories/trajectory.hpp"

namespace velkor::motion {

// By how much a sampled trajectory would have to be slowed down (its time
// axis stretched) to keep the robot's joint limits, judged from its samples
// alone: the velocities and the speeds between samples against the velocity
// limits, the accelerations against the acceleration limits (their square
// root, since stretching by k divides accelerations by k²), and the jerks
// between samples and how far each sample follows from its predecessor with
// bounded jerk against the jerk limits (their cube root). At most 1 when the
// trajectory keeps every limit; infinite when a value is not finite or
// samples share a time but not a position.
double time_stretch_needed(Trajectory const& trajectory, Robot const& robot);

}  // namespace velkor::motion
