#pragma once

#include <memory>

#include "velkor/robots/robot_arm.hpp"
#include "velkor/targets/waypoint.hpp"
#include "velkor/trajectories/trajectory.hpp"

namespace velkor::motion {

// A straight-line motion of the TCP from the pose at the start's position to
// the pose at the goal's position, jerk-limited in the six pose coordinates
// (taken in a frame fixed to the start pose), sampled every delta_time and
// kept within the joint velocity limits. It starts and ends at rest; only
// the waypoints' positions are read. No collision test.
// Throws a VelkorError when an end lies outside the joint limits, when the
// generator finds no trajectory, or when a sample has no inverse kinematics.
Trajectory plan_cartesian_line(std::shared_ptr<RobotArm> const& robot, Waypoint const& start, Waypoint const& goal,
                               double delta_time);

}  // namespace velkor::motion
