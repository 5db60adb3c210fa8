#pragma once

#include <memory>

#include "velkor/robots/robot_arm.hpp"
#include "velkor/targets/waypoint.hpp"
#include "velkor/trajectories/trajectory.hpp"

namespace velkor::motion {

// Where a straight line must end: in the goal's configuration itself (a
// joint goal), or at its tool pose in whichever configuration the line leads
// to (a Cartesian goal, whose configuration the inverse kinematics merely
// picked).
enum class LineEnd { configuration, pose };

// A straight-line motion of the TCP from the pose at the start's position to
// the pose at the goal's position, jerk-limited in the six pose coordinates
// (taken in a frame fixed to the start pose), sampled every delta_time and
// kept within the joint velocity limits. It starts and ends at rest; with
// LineEnd::configuration it ends exactly in the goal's configuration
// (redundant joints are drawn there along the way). Only the waypoints'
// positions are read. No collision test.
// Throws a VelkorError when an end lies outside the joint limits, when the
// generator finds no trajectory, when a sample has no inverse kinematics,
// or when the line must end in the goal's configuration but leads to another.
Trajectory plan_cartesian_line(std::shared_ptr<RobotArm> const& robot, Waypoint const& start, Waypoint const& goal,
                               double delta_time, LineEnd end = LineEnd::configuration);

}  // namespace velkor::motion
