#pragma once

#include <memory>
#include <vector>

#include "velkor/frame.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/tervak/trajectory.hpp"
#include "velkor/trajectories/trajectory.hpp"

namespace velkor::motion {

// Cartesian states are the six numbers of Frame::to_euler (x, y, z, a, b, c)
// and their time derivatives (Euler-angle rates, not angular velocities); a
// pose p stands for the TCP frame base · Frame::from_euler(p).

// One Cartesian state (position, velocity, acceleration; six values each) to
// a joint state: q from inverse kinematics near q_reference (on arms with
// numeric inverse kinematics the pose's configuration nearest q_reference,
// settled by Newton steps, so that a path's samples move smoothly); dq and ddq the
// joint motion that gives the tool exactly these pose rates: the rates are
// turned into the tool's twist in the world (translation rates turned by
// `base`, Euler-angle rates into an angular velocity) and its derivative,
// and dq = J⁺·twist, ddq = J⁺·(twist' − J'·dq) with the pseudo-inverse J⁺ of
// the Jacobian at q. dq and ddq must hold one entry per joint. Singular
// directions of the Jacobian contribute no joint motion, so the joint state
// stays finite.
// With `stands_at_reference` (the robot stands at q_reference, as at the
// start of a motion), an arm with closed-form inverse kinematics keeps
// q_reference itself for a pose it reaches up to rounding; a later sample of
// a motion (seeded by the previous one) passes false and gets the exact
// solution nearest it.
// Throws a VelkorError when the pose has no inverse kinematics, when the
// solver had to restart from random seeds, when the state is not finite, or
// when dq or ddq does not hold one entry per joint.
void cartesian_to_joint_state(std::shared_ptr<RobotArm> const& robot, std::vector<double> const& position,
                              std::vector<double> const& velocity, std::vector<double> const& acceleration,
                              std::vector<double> const& q_reference, std::vector<double>& q, std::vector<double>& dq,
                              std::vector<double>& ddq, Frame const& base, bool stands_at_reference = true);

// The joint position alone of a Cartesian pose (six values), from inverse
// kinematics near q_reference: the q of cartesian_to_joint_state without the
// rates, for callers that take the rates from their samples. Throws as
// cartesian_to_joint_state does for the pose.
std::vector<double> cartesian_to_joint_position(std::shared_ptr<RobotArm> const& robot,
                                                std::vector<double> const& position,
                                                std::vector<double> const& q_reference, Frame const& base,
                                                bool stands_at_reference = true);

// A six-DOF generator result sampled every delta_time (the last interval may
// be shorter) and mapped to joints sample by sample, each sample's inverse
// kinematics seeded by the previous one (the first by q_reference). On arms
// with closed-form inverse kinematics, samples at the wrist singularity keep
// the fourth joint and move the difference to the sixth. The first and last
// samples get their velocities and accelerations from
// cartesian_to_joint_state (a moving last sample of an arm with more than
// six joints from its samples instead, whose redundant joints the inverse
// kinematics may move otherwise than the least-norm rates), inner samples
// from differences of the positions on the actual time steps (the last one
// may be shorter).
// With a q_goal (one value per joint) the motion must end in that
// configuration, not merely at its tool pose: on arms with numeric inverse
// kinematics each sample's configuration is drawn from the previous one
// toward q_goal by the share of the remaining motion its step covers (only
// what the pose leaves free moves for that, so the tool stays on its path),
// and the last sample is q_goal itself. Without one, the redundant joints
// follow the least motion from sample to sample.
// Throws a VelkorError when `cartesian` has other than six coordinates or
// delta_time is not a positive number, as cartesian_to_joint_state does
// for any sample, and when the last sample differs from a given q_goal by
// more than rounding (the tool's path leads to another configuration).
Trajectory cartesian_to_joint_trajectory(std::shared_ptr<RobotArm> const& robot, tervak::Trajectory const& cartesian,
                                         std::vector<double> const& q_reference, Frame const& base, double delta_time,
                                         std::vector<double> const& q_goal = {});

}  // namespace velkor::motion
