#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velkor/error.hpp"
#include "velkor/tervak/trajectory.hpp"
#include "velkor/trajectories/trajectory.hpp"

namespace velkor {

class Robot;

// The VelkorError of sample_trajectory when no pace keeps the cut-off within
// the limits at an end that moves. `ratio` is the cut-off over the tool's
// top speed in the trajectory: a trajectory planned with the joints' velocity
// limits scaled by about that much needs little or no slowing.
class ToolSpeedUnreachable : public VelkorError {
public:
    explicit ToolSpeedUnreachable(double ratio);

    double ratio;
};

// Most samples one result may have.
inline constexpr std::size_t max_trajectory_samples = 10000000;

// Throws the VelkorError of sample_trajectory below when a trajectory of
// `duration` seconds sampled every `delta_time` seconds would need more than
// `max_trajectory_samples` samples.
void require_samplable(double duration, double delta_time);

// The generator's trajectory sampled every `delta_time` seconds, from time 0
// to its end state; only a last step into a state of rest may be shorter (an
// end within rounding of a whole period falls on it). A trajectory that ends
// in motion is expected to last whole periods (see whole_periods.hpp), as
// the planner's pieces that hand over in motion do. With a cut-off (m/s), the trajectory is played back at a
// pace (generator seconds per output second) that keeps the robot's TCP at
// or below the cut-off while every joint keeps its velocity, acceleration and
// jerk limits: the pace changes smoothly, and the samples' velocities and
// accelerations are those of the slowed motion. A trajectory that starts
// and ends at rest keeps the cut-off throughout (up to the pace's
// interpolation between control periods, well below a percent). An end that
// moves is played back as it is, so that the next piece takes over from the
// same state: the pace leaves it where the joints' limits leave room, and
// the tool is slowed only as far as that allows; the played-back motion then
// lasts whole periods, its pace lowered a little more where it has room.
// Every sample keeps the limits, also as a step from the one before. A cut-off above every TCP
// speed leaves the samples as without one.
//
// Throws a VelkorError for a cut-off that is not positive, a cut-off for a
// robot that is not a single arm, a cut-off that no pace keeps within the
// limits (at an end that moves: ToolSpeedUnreachable), a control period that is not positive, and
// sampling that would need more than `max_trajectory_samples` samples.
Trajectory sample_trajectory(tervak::Trajectory const& trajectory, std::string const& motion_name,
                             std::shared_ptr<Robot> const& robot, std::optional<double> cartesian_tcp_speed_cutoff,
                             double delta_time);

// Moves every sampled position that lies beyond [min_position,
// max_position] onto the limit. Meant for samples of a generator trajectory
// that was accepted under these position limits: whatever lies beyond them
// is rounding (a target on a limit reached a few ulps past it), and the
// robot must never be sent there.
void clamp_positions(Trajectory& trajectory, std::vector<double> const& min_position,
                     std::vector<double> const& max_position);

}  // namespace velkor
