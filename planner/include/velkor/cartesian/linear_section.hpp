#pragma once

#include <memory>
#include <vector>

#include "velkor/environment/environment.hpp"
#include "velkor/frame.hpp"
#include "velkor/motions/linear_section.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/targets/waypoint.hpp"
#include "velkor/trajectories/trajectory.hpp"

namespace velkor::motion {

// A short straight motion of the tool at one end of a point-to-point motion,
// sampled every delta_time: with `retraction` true away from the start
// configuration q to q's TCP pose times the section's offset (expressed in
// the TCP frame), otherwise from that far pose onto the goal configuration q.
// The section begins (retraction) or ends (approach) exactly at q.
//
// The far configuration is the collision-free inverse-kinematics solution
// nearest q when there is one, else the solution nearest q; the section
// itself is not tested for collisions. `approximation` Always plans a line in
// joint space, anything else the exact line of the tool. Without
// `smooth_transition` the section rests where it meets the free middle part
// of the motion; with it, the section keeps moving along its direction there,
// as fast as a collision-free stop from that state allows.
//
// Joint velocities stay within the robot's limits. Throws a VelkorError
// (category "planner") when no inverse kinematics or no trajectory is found.
template <bool retraction>
Trajectory plan_linear_section(std::shared_ptr<RobotArm> const& robot, std::shared_ptr<Environment> const& environment,
                               LinearSection const& section, std::vector<double> const& q, double delta_time);

// The section as a line in joint space from q_main (TCP pose T) to q_far
// (pose F), or back for the approach: free of Cartesian singularities, only
// approximately straight for the tool. The joint limits are scaled by the
// section's speed (at most 1).
template <bool retraction>
Trajectory plan_joint_section(std::shared_ptr<RobotArm> const& robot, std::shared_ptr<Environment> const& environment,
                              LinearSection const& section, std::vector<double> const& q_main, Frame const& T,
                              double delta_time, std::vector<double> const& q_far, Frame const& F);

// The section as a jerk-limited trajectory of the six pose coordinates
// between T and F, mapped to joints sample by sample (exactly straight for
// the tool). It is slowed down until every joint keeps its velocity limit.
template <bool retraction>
Trajectory plan_cartesian_section(std::shared_ptr<RobotArm> const& robot,
                                  std::shared_ptr<Environment> const& environment, LinearSection const& section,
                                  std::vector<double> const& q_main, Frame const& T, double delta_time,
                                  std::vector<double> const& q_far, Frame const& F);

extern template Trajectory plan_linear_section<true>(std::shared_ptr<RobotArm> const&,
                                                      std::shared_ptr<Environment> const&, LinearSection const&,
                                                      std::vector<double> const&, double);
extern template Trajectory plan_joint_section<true>(std::shared_ptr<RobotArm> const&,
                                                     std::shared_ptr<Environment> const&, LinearSection const&,
                                                     std::vector<double> const&, Frame const&, double,
                                                     std::vector<double> const&, Frame const&);
extern template Trajectory plan_cartesian_section<true>(std::shared_ptr<RobotArm> const&,
                                                         std::shared_ptr<Environment> const&, LinearSection const&,
                                                         std::vector<double> const&, Frame const&, double,
                                                         std::vector<double> const&, Frame const&);
extern template Trajectory plan_linear_section<false>(std::shared_ptr<RobotArm> const&,
                                                      std::shared_ptr<Environment> const&, LinearSection const&,
                                                      std::vector<double> const&, double);
extern template Trajectory plan_joint_section<false>(std::shared_ptr<RobotArm> const&,
                                                     std::shared_ptr<Environment> const&, LinearSection const&,
                                                     std::vector<double> const&, Frame const&, double,
                                                     std::vector<double> const&, Frame const&);
extern template Trajectory plan_cartesian_section<false>(std::shared_ptr<RobotArm> const&,
                                                         std::shared_ptr<Environment> const&, LinearSection const&,
                                                         std::vector<double> const&, Frame const&, double,
                                                         std::vector<double> const&, Frame const&);

}  // namespace velkor::motion
