#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "velkor/robots/robot.hpp"
#include "velkor/trajectories/trajectory.hpp"

namespace velkor::motion {

// How far a sampled trajectory exceeds the robot's joint limits, judged
// from its samples alone: per kind of limit the largest ratio of a value to
// its limit. Each is at most 1 when the trajectory keeps those limits; all
// are infinite when a value is not finite or samples share a time but not a
// position.
struct LimitRatios {
    // The velocities and the speeds between samples.
    double velocity = 0.0;
    double acceleration = 0.0;
    // The jerks between samples, and how far each sample follows from its
    // predecessor with bounded jerk (the Taylor step of its state).
    double jerk = 0.0;

    double largest() const;
};

LimitRatios joint_limit_ratios(Trajectory const& trajectory, Robot const& robot);

// The same against the given limits (one per joint) in place of the robot's.
LimitRatios joint_limit_ratios(Trajectory const& trajectory, std::vector<double> const& max_velocity,
                               std::vector<double> const& max_acceleration, std::vector<double> const& max_jerk);

// Whether a sample rests: its velocities and accelerations zero up to the
// rounding with which a generator reaches an end state (1e-12).
bool at_rest(std::vector<double> const& velocity, std::vector<double> const& acceleration);

// A joint's finite difference of order `order` (1: velocity, 2:
// acceleration, 3: jerk, each times delta_time^order) over the positions
// at(first) .. at(first + order), as a robot sent one per control period
// reads them.
template <typename At>
double finite_difference(At const& at, std::size_t first, std::size_t order, std::size_t joint) {
    static constexpr double weights[3][4] = {{-1, 1, 0, 0}, {1, -2, 1, 0}, {-1, 3, -3, 1}};
    double difference = 0.0;
    for (std::size_t r = 0; r <= order; ++r) difference += weights[order - 1][r] * at(first + r)[joint];
    return difference;
}

// Refuses a joint position outside [min_position, max_position] (a value that
// is no number counts as outside): a VelkorError of category "planner",
// "<what> [...] is outside of the robot's limits of [...] and [...].".
void require_within_limits(std::vector<double> const& position, std::vector<double> const& min_position,
                           std::vector<double> const& max_position, std::string const& what);

}  // namespace velkor::motion
