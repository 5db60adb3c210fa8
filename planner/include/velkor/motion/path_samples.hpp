#pragma once

#include <memory>
#include <vector>

#include "velkor/frame.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/trajectories/trajectory.hpp"

namespace velkor::motion {

// The joint configuration of every frame of a path, each found by inverse
// kinematics near the previous one (the first near `q_reference`). Throws a
// VelkorError when a frame has none.
std::vector<std::vector<double>> path_configurations(std::shared_ptr<RobotArm> const& robot,
                                                     std::vector<Frame> const& frames,
                                                     std::vector<double> const& q_reference);

// Limits of the path parameter s, which counts frames (s = i at frame i).
struct PathTiming {
    double rate;          // frames per second
    double acceleration;  // frames per second squared
    double jerk;          // frames per second cubed
};

// Path-parameter limits under which no joint moving along `configurations`
// (the configurations of consecutive frames) exceeds its acceleration or
// jerk limit from the change of the path speed alone; the turn of the path
// at speed is not included. Joints that never move set no limit; when none
// moves, `rate` sets the scale.
PathTiming path_timing(Robot const& robot, std::vector<std::vector<double>> const& configurations, double rate);

// The tool along the path from rest to rest: s runs from the first frame to
// the last, jerk-limited by `timing`, over a whole number of control periods.
// Every sample's pose lies on the path (between two frames it is their
// interpolation) and is mapped to joints near the previous sample's
// configuration (the first near `configurations.front()`). Inner samples get
// their velocities and accelerations from central differences of the
// positions, so that the three agree; the ends are at rest. Throws a
// VelkorError when a pose has no inverse kinematics or the generator finds
// no timing.
Trajectory follow_path(std::shared_ptr<RobotArm> const& robot, std::vector<Frame> const& frames,
                       std::vector<std::vector<double>> const& configurations, PathTiming const& timing,
                       double delta_time);

}  // namespace velkor::motion
