#pragma once

#include <memory>
#include <vector>

#include "velkor/environment.hpp"
#include "velkor/frame.hpp"
#include "velkor/linear_section.hpp"
#include "velkor/robot_arm.hpp"
#include "velkor/trajectory.hpp"
#include "velkor/waypoint.hpp"

namespace velkor::motion {

// A short straight motion of the tool at one end of a point-to-point motion,
// sampled every delta_time: with `retraction` true away from the start
// configuration q to q's TCP pose times the section's offset, otherwise from
// that far pose onto the goal configuration q. Throws a VelkorError (category
// "planner") when no inverse kinematics or no trajectory is found.
template <bool retraction>
Trajectory plan_linear_section(std::shared_ptr<RobotArm> const& robot, std::shared_ptr<Environment> const& environment,
                               LinearSection const& section, std::vector<double> const& q, double delta_time);

extern template Trajectory plan_linear_section<true>(std::shared_ptr<RobotArm> const&,
                                                     std::shared_ptr<Environment> const&, LinearSection const&,
                                                     std::vector<double> const&, double);
extern template Trajectory plan_linear_section<false>(std::shared_ptr<RobotArm> const&,
                                                      std::shared_ptr<Environment> const&, LinearSection const&,
                                                      std::vector<double> const&, double);

}  // namespace velkor::motion
