#pragma once

#include <memory>

#include "velkor/environment/environment.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/targets/waypoint.hpp"

namespace velkor::motion {

// Whether a jerk-limited stop from the joint state (the waypoint's position,
// velocity and acceleration) within the robot's velocity, acceleration and
// jerk limits is free of collisions in the environment. False also when the
// generator finds no stop, when the stop runs past a joint's position
// limit, and when a joint's acceleration drives its speed past the velocity
// limit before it can be turned down. Poses the robot in the collision world and
// records hits in its cache of recent collision times, like every
// trajectory collision test. Throws a VelkorError when the state does not
// hold one value per joint.
bool is_braking_collision_free(std::shared_ptr<RobotArm> const& robot, std::shared_ptr<Environment> const& environment,
                               Waypoint const& state, double delta_time);

}  // namespace velkor::motion
