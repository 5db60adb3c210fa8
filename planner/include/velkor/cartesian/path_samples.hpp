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

// How many times more finely the path must be sampled than `frames` so
// that the straight lines between its frames stray from the path by at most
// `tolerance` [m] (at least 1): the path's bends are taken to be the circles
// through each three consecutive frames; a bend at a single frame between
// straight stretches is taken for a corner and asks for nothing.
double path_subdivision(std::vector<Frame> const& frames, double tolerance);

// The length of the path up to each frame (0 at the first), in metres: the
// tool's travel between frames, or for a step that mostly turns the tool,
// its angle times `turn_length`, so that turning on the spot takes time too.
std::vector<double> path_lengths(std::vector<Frame> const& frames);
inline constexpr double turn_length = 0.05;  // metres per radian

// Limits of the path parameter: the length travelled along the path.
struct PathTiming {
    double speed;         // m/s
    double acceleration;  // m/s²
    double jerk;          // m/s³
};

// Limits under which no joint moving along `configurations` (those of the
// frames at `lengths`) exceeds its acceleration or jerk limit from the
// change of the speed along the path alone; the turn of the path at speed
// is not included. Joints that never move set no limit; when none moves,
// `speed` sets the scale.
PathTiming path_timing(Robot const& robot, std::vector<std::vector<double>> const& configurations,
                       std::vector<double> const& lengths, double speed);

// The tool along the path from rest to rest, jerk-limited by `timing`, over
// a whole number of control periods. Every sample's pose lies on the path
// (between two frames it is their interpolation; the last is the last frame
// itself) and is mapped to joints
// near the previous sample's configuration (the first near
// `configurations.front()`). Inner samples get their velocities and
// accelerations from central differences of the positions, so that the
// three agree; the ends are at rest. Throws a VelkorError when a pose has no
// inverse kinematics or the generator finds no timing.
struct FollowedPath {
    Trajectory trajectory;
    double peak_speed;  // the highest speed along the path, m/s
};
FollowedPath follow_path(std::shared_ptr<RobotArm> const& robot, std::vector<Frame> const& frames,
                       std::vector<double> const& lengths, std::vector<std::vector<double>> const& configurations,
                       PathTiming const& timing, double delta_time);

}  // namespace velkor::motion
