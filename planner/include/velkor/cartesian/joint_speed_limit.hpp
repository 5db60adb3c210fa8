#pragma once

#include <memory>
#include <string>
#include <vector>

#include "velkor/frame.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/tervak/input_parameter.hpp"
#include "velkor/tervak/trajectory.hpp"
#include "velkor/trajectories/trajectory.hpp"

namespace velkor::motion {

// The largest ratio of a joint speed to its velocity limit over a sampled
// trajectory: the speeds between consecutive samples and the velocities of
// the samples themselves. 0 for a trajectory that does not move.
double joint_speed_ratio(Trajectory const& trajectory, std::vector<double> const& max_velocity);

// The factor by which a sampled trajectory would have to be stretched in
// time to keep every joint's velocity, acceleration and jerk limits
// (stretching by s divides velocities by s, accelerations by s² and jerks
// by s³): the largest of the speed ratio of joint_speed_ratio, the square
// root of the largest ratio of an acceleration to its limit and the cube
// root of the largest ratio of a jerk (the difference of consecutive
// accelerations over their time step) to its limit, and the same for the
// positions alone as the robot is sent them, one every `delta_time` (finite
// differences, the robot resting before and after a trajectory that rests
// at its ends). At most 1 when the trajectory keeps all three limits, also
// as streamed.
double joint_limit_stretch(Trajectory const& trajectory, std::vector<double> const& max_velocity,
                           std::vector<double> const& max_acceleration, std::vector<double> const& max_jerk,
                           double delta_time);

// What the Cartesian planners need to turn a Cartesian input into a joint
// trajectory within the joint velocity limits.
struct CartesianPlan {
    std::shared_ptr<RobotArm> robot;
    std::vector<double> first_end;    // configuration at one end of the motion
    std::vector<double> second_end;   // configuration at the other end
    std::vector<double> q_reference;  // seed of the first sample's inverse kinematics
    std::vector<double> q_goal;       // the configuration to end in; empty: any at the end pose
    Frame base = Frame::Identity();   // frame of the Cartesian coordinates
    double speed = 1.0;               // factor on the Jacobian-derived limits
    double delta_time = 0.001;
    std::string calculation_failure;  // message when the first calculation fails
    std::string slowdown_failure;     // message when no slower trajectory holds the limits
    // Each try stretched to whole control periods before it is judged, as a
    // section is sent.
    bool whole_periods = false;
};

// Sets the six Cartesian limits of `input` to those derived at both ends
// (a limit of 0 from a Jacobian row of zeros becomes the smallest usable
// limit of its group; with none at all the calculation fails), calculates
// `cartesian` and maps it to joints. While some joint would exceed its
// velocity, acceleration or jerk limit, the Cartesian trajectory is
// stretched in time by joint_limit_stretch (velocity limits divided by it,
// accelerations by its square, jerks by its cube) and mapped again. The input keeps the
// limits of the returned trajectory. Fails with `slowdown_failure` after six
// stretches, and at once when the excess is a jump between two samples
// rather than a speed (a joint a hundred times faster than the arm's nominal
// limits, whatever speed factor it runs at, or a ratio that a marked stretch
// hardly lowers).
Trajectory plan_within_joint_speed_limits(CartesianPlan const& plan, tervak::InputParameter& input,
                                          tervak::Trajectory& cartesian);

}  // namespace velkor::motion
