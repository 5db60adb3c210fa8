// Planning a path-following motion: the tool along a Cartesian path, slowed
// down until every joint keeps its limits.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "collision_robot.hpp"
#include "point_to_point/search.hpp"
#include "velkor/cartesian/path_samples.hpp"
#include "velkor/error.hpp"
#include "velkor/limit_ratios.hpp"
#include "velkor/planner.hpp"
#include "velkor/robots/robot_arm.hpp"
#include "velkor/trajectory_collision.hpp"

namespace velkor {

namespace {

std::string const module = "planner";

// A joint faster than this many times its limit between two frames at the
// speed sampled has jumped (a singularity or another solution branch). So
// has one still beyond its limit whose ratio per tool speed grew this many
// times over the least measured before: a smooth motion's joint speeds fall
// with the tool's, so its ratio per tool speed stays about the same, while
// a jump takes one step whatever the speed. It is found once slowing down
// failed to shrink it, instead of slowing down until the path has too many
// frames.
constexpr double singular_ratio = 100.0;
// Slowing down by the measured excess alone may land a hair above the limits
// because the samples fall on other points of the path.
constexpr double stretch_margin = 1.02;
// A trajectory slowed down below this share of every limit is sped up again,
// unless the speeds known to keep and to break the limits are this close.
constexpr double acceptance_band = 0.9;
constexpr double narrow_search = 1.05;
// Within the band, the search still goes on while a speed known to break the
// limits is this much faster: the ramps at the ends of the path are derived
// from the joint limits and keep some joint close to its jerk limit at any
// speed, so closeness alone does not show that the speed cannot rise.
constexpr double band_search = 1.1;
constexpr double speed_factor_without_trajectory = 0.5;
// The search gives up before a speed at which the path would need more
// frames than this: where the excess falls only in proportion to the speed
// (the tool's turn rate steps at a kink of the path), it would go on until
// the path has too many frames to sample, for minutes.
constexpr double max_search_frames = 1e6;
// The largest joint step [rad] that solving one pose again may leave.
constexpr double repeated_frame_step = 1e-9;

// How far the straight lines between the frames that the trajectory follows
// may stray from the path [m], and the finest subdivision of a control
// period that sampling the path may take for that (a sharp corner looks like
// a very tight bend).
constexpr double path_tolerance = 1e-6;
constexpr double max_subdivision = 64.0;
// How often the period is halved for a path of fewer frames than show a bend.
constexpr int max_halvings = 8;

// The frames of the motion's path at the speed it tries, up to the path's
// very end: a path whose frames stop short of its end pose (its length is no
// whole number of a period's travel) gets that pose as one more frame, a
// shorter step on. An end closer to the last frame than half the step before
// takes that frame's place instead, so that no step is a sliver whose joint
// motion is mostly rounding.
std::vector<Frame> path_frames(PathFollowingMotion const& motion, double delta_time) {
    std::vector<Frame> frames = motion.calculate_path(delta_time);
    std::optional<Frame> const end = frames.empty() ? std::nullopt : motion.path_type->end_frame();
    if (!end) return frames;
    auto const step = [](Frame const& a, Frame const& b) {
        return std::max(a.translational_distance(b), motion::turn_length * a.angular_distance(b));
    };
    double const short_by = step(frames.back(), *end);
    bool const sliver =
        short_by == 0.0 || (frames.size() >= 2 && short_by < 0.5 * step(frames[frames.size() - 2], frames.back()));
    if (sliver) {
        frames.back() = *end;
    } else {
        frames.push_back(*end);
    }
    return frames;
}

// The frames for the trajectory to follow, when the path's frames at the
// control period (`frames`) are too coarse for that: the trajectory takes
// the straight line between two frames, which cuts the path's bends. Empty
// when `frames` do, or when the finer sampling would need too many frames.
std::vector<Frame> finer_frames(PathFollowingMotion const& motion, std::vector<Frame> const& frames,
                                double delta_time) {
    try {
        double period = delta_time;
        std::vector<Frame> finer;
        // Two frames show no bend.
        for (int k = 0; k < max_halvings && (finer.empty() ? frames : finer).size() < 3; ++k) {
            period /= 2.0;
            finer = path_frames(motion, period);
        }
        double const subdivision =
            std::min(motion::path_subdivision(finer.empty() ? frames : finer, path_tolerance), max_subdivision);
        if (subdivision > 1.0) finer = path_frames(motion, period / std::ceil(subdivision));
        return finer;
    } catch (VelkorError const&) {
        return {};
    }
}

// The largest joint speed between consecutive configurations, relative to
// its limit, with the tool moving at `speed` along the path.
double largest_speed_ratio(std::vector<std::vector<double>> const& configurations, std::vector<double> const& lengths,
                           std::vector<double> const& max_velocity, double speed) {
    double largest = 0.0;
    for (std::size_t i = 1; i < configurations.size(); ++i) {
        double const time = (lengths[i] - lengths[i - 1]) / speed;
        for (std::size_t j = 0; j < max_velocity.size(); ++j) {
            double const step = std::abs(configurations[i][j] - configurations[i - 1][j]);
            if (step == 0.0) continue;
            // A frame repeated by the path (a blend ends where the next
            // piece starts) is solved again with round-off only; any real
            // move there takes no time, which is a jump.
            if (!(time > 0.0) && step <= repeated_frame_step) continue;
            double const ratio = time > 0.0 ? step / time / max_velocity[j] : INFINITY;
            if (ratio > largest) largest = ratio;
        }
    }
    return largest;
}

std::string fixed_six(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

}  // namespace

std::optional<Trajectory> Planner::_plan(PathFollowingMotion const& motion) {
    auto const started = std::chrono::steady_clock::now();
    std::shared_ptr<Robot> const robot = motion.robot ? motion.robot : environment->get_robot("");
    std::shared_ptr<Robot> const shared_robot = motion.shared_robot ? motion.shared_robot : robot;
    auto const arm = std::dynamic_pointer_cast<RobotArm>(robot);
    if (!arm) throw VelkorError(module, "Path-following motions are currently only supported for single arm robots.");
    std::size_t const dof = arm->get_degrees_of_freedom();

    // The first frame is solved near where the robot stands.
    std::vector<double> reference(dof, 0.0);
    if (auto const shared_arm = std::dynamic_pointer_cast<RobotArm>(shared_robot);
        shared_arm && shared_arm->get_position().size() == dof) {
        reference = shared_arm->get_position();
    }
    auto const max_velocity = arm->get_max_velocity();

    // Each attempt samples the path anew at the speed it tries and times the
    // tool by the length travelled, so that frames spaced unevenly (or given
    // whatever the speed) are followed at the speed asked for.
    PathFollowingMotion attempt = motion;
    attempt.feasible_velocity = motion.velocity;
    std::size_t const attempts = motion.soft_failure ? 10 : 1;
    double ramp_acceleration = 1.0, ramp_jerk = 1.0;  // factors on the ramps derived from the joint limits
    // How steeply the excess of acceleration and jerk falls with the speed
    // along the path, and the previous excess and highest speed from which
    // that is learnt (none: 0).
    double falloff = 2.0, last_excess = 0.0, last_peak = 0.0;
    double last_largest = 0.0;  // the previous attempt's largest ratio
    // The least joint velocity ratio per tool speed [s/m] measured so far,
    // between the path's frames and along the followed trajectories.
    double least_between_frames = INFINITY, least_followed = INFINITY;
    // Whether the ramps at the ends slow down with the speed along the path:
    // only once the speed alone has not helped, since the ramps are derived
    // from the joint limits and most excess comes from bends passed at speed.
    bool ramps_too = false;
    // The highest speed known to keep the limits and the lowest known to
    // break them (none: 0), between which the next speed is sought.
    double fits_at = 0.0, breaks_at = 0.0;
    // The fastest trajectory within the limits so far.
    std::optional<Trajectory> within;
    double path_length = 0.0;  // as the first attempt samples it
    for (std::size_t i = 0; i < attempts; ++i) {
        if (i > 0 && path_length / (attempt.feasible_velocity * delta_time) > max_search_frames) break;
        std::vector<Frame> frames;
        try {
            frames = path_frames(attempt, delta_time);
        } catch (VelkorError const&) {
            if (i == 0) throw;  // the speed asked for cannot be sampled: the sampling says why
            break;
        }
        // Slowing down gives no frames to a path that has none.
        if (frames.empty()) throw VelkorError(module, "The path of the motion '" + motion.name + "' is empty.");
        if (frames.size() < 2) {
            attempt.feasible_velocity *= speed_factor_without_trajectory;
            continue;
        }
        auto const lengths = motion::path_lengths(frames);
        if (path_length == 0.0) path_length = lengths.back();
        double const speed = attempt.feasible_velocity;

        // A pose without inverse kinematics at this speed gives no trajectory.
        auto const solved = [&](auto&& step) -> bool {
            try {
                step();
                return true;
            } catch (VelkorError const&) {
                attempt.feasible_velocity *= speed_factor_without_trajectory;
                return false;
            }
        };
        std::vector<std::vector<double>> configurations;
        if (!solved([&] { configurations = motion::path_configurations(arm, frames, reference); })) continue;
        // The joints' largest velocity ratio with the tool at `tool_speed`,
        // and the least ratio per tool speed measured the same way before.
        auto const require_no_jump = [&](double ratio, double tool_speed, double& least) {
            double const per_speed = tool_speed > 0.0 ? ratio / tool_speed : 0.0;
            bool const grew = ratio > 1.0 && per_speed > singular_ratio * least;
            if (ratio > singular_ratio || grew) {
                throw VelkorError(module, "Joint velocity limits exeeded by " + fixed_six(ratio) +
                                              " times. Possible singularity.");
            }
            if (per_speed > 0.0) least = std::min(least, per_speed);
        };
        require_no_jump(largest_speed_ratio(configurations, lengths, max_velocity, speed), speed, least_between_frames);
        motion::PathTiming timing = motion::path_timing(*arm, configurations, lengths, speed);
        timing.acceleration *= ramp_acceleration;
        timing.jerk *= ramp_jerk;
        // Followed along finer frames where the path bends between these.
        std::vector<Frame> const finer = finer_frames(attempt, frames, delta_time);
        std::vector<std::vector<double>> finer_configurations;
        if (!finer.empty() &&
            !solved([&] { finer_configurations = motion::path_configurations(arm, finer, reference); })) {
            continue;
        }
        std::optional<motion::FollowedPath> followed;
        if (!solved([&] {
                followed = finer.empty() ? motion::follow_path(arm, frames, lengths, configurations, timing, delta_time)
                                         : motion::follow_path(arm, finer, motion::path_lengths(finer),
                                                               finer_configurations, timing, delta_time);
            })) {
            continue;
        }

        auto const ratios = motion::joint_limit_ratios(followed->trajectory, *arm);
        double const peak = followed->peak_speed;
        if (std::isfinite(ratios.velocity)) require_no_jump(ratios.velocity, peak, least_followed);
        if (!std::isfinite(ratios.largest())) continue;
        double const excess = std::max(ratios.acceleration, ratios.jerk);
        bool const fits = ratios.largest() <= 1.0;
        if (fits) {
            fits_at = std::max(fits_at, peak);
            if (!within || followed->trajectory.duration < within->duration) within = std::move(followed->trajectory);
        } else if (breaks_at == 0.0 || peak < breaks_at) {
            breaks_at = peak;
        }
        // Taken: as asked, close to some limit, or as close as the search gets.
        bool const as_asked = speed == motion.velocity && ramp_acceleration == 1.0 && ramp_jerk == 1.0;
        bool const narrowed = breaks_at > 0.0 && breaks_at < fits_at * narrow_search;
        bool const close = ratios.largest() >= acceptance_band && !(breaks_at > fits_at * band_search);
        if (fits && (as_asked || close || narrowed || i + 1 == attempts)) break;

        // The next speed. Smooth stretches of the path lower accelerations
        // with the square of the speed and jerks with its cube, but where the
        // path bends from one piece to the next (between frames, or from a
        // line onto an arc) they fall less steeply: how steeply is learnt from
        // the previous attempt.
        if (last_peak > 0.0 && peak > 0.0 && last_peak != peak && last_excess > 0.0 && excess > 0.0) {
            double const learnt = std::log(last_excess / excess) / std::log(last_peak / peak);
            if (learnt > 0.0) falloff = std::clamp(learnt, 1.0, 3.0);
        }
        if (!fits && !ramps_too && last_peak > peak && last_largest > 0.0) {
            // A lower speed that did not lower the excess by half as much as
            // it should have (velocities in proportion, accelerations and
            // jerks with its square): the excess lies in the ramps, which
            // from now on slow down with the speed; the speeds known so far
            // tell nothing about that.
            double const expected = (ratios.velocity > 1.0 ? 1.0 : 2.0) * std::log(last_peak / peak);
            if (std::log(last_largest / ratios.largest()) < 0.5 * expected) {
                ramps_too = true;
                fits_at = breaks_at = 0.0;
            }
        }
        if (!(peak > 0.0)) break;  // a path without length has no speed to change
        double stretch = fits || ratios.velocity <= 1.0 ? std::pow(excess, 1.0 / falloff) * stretch_margin : 1.0;
        if (fits || ratios.velocity > 1.0) stretch = std::max(stretch, ratios.velocity * stretch_margin);
        double next = peak / stretch;
        // Within the speeds known to keep and to break the limits: a guess
        // outside them, or barely above the speed known to keep them (which
        // would try that speed again), or one that would gain less than
        // halving the gap (as ratios) when speeding up, halves it instead;
        // only the velocities, which follow the speed exactly, cap that.
        if (breaks_at > 0.0 && fits_at > 0.0) {
            double const halved = std::sqrt(fits_at * breaks_at);
            if (next >= breaks_at || next <= fits_at * narrow_search || (fits && next < halved)) next = halved;
            if (fits && ratios.velocity > 0.0) next = std::min(next, peak / (ratios.velocity * stretch_margin));
        }
        next = std::min(next, motion.velocity);  // never faster than asked
        stretch = peak / next;
        attempt.feasible_velocity = next;
        if (ramps_too || stretch < 1.0) {
            // Never steeper than the joint limits allow.
            ramp_acceleration = std::min(1.0, ramp_acceleration / (stretch * stretch));
            ramp_jerk = std::min(1.0, ramp_jerk / (stretch * stretch * stretch));
        }
        last_excess = excess;
        last_largest = ratios.largest();
        last_peak = peak;
        if (fits && next <= speed && ramp_acceleration == 1.0 && ramp_jerk == 1.0) break;  // nothing to gain
    }
    std::optional<Trajectory> result = std::move(within);

    last_calculation_duration = point_to_point::elapsed_milliseconds(started);
    if (!result) throw VelkorError(module, "Could not find a trajectory with joint velocities within the limits.");
    result->motion = motion.name;

    // A path that touches something is no trajectory: every sample is
    // checked with the whole robot, as for a linear motion that respects
    // collisions. Path following reports its failures as errors, so this is
    // one too.
    Collision& collision = *environment->collision;
    PoseKept pose_kept(collision, shared_robot);
    update_collision_robot(*environment, shared_robot);
    bool const soft_start = std::exchange(collision.soft_collision_start, false);
    bool const soft_goal = std::exchange(collision.soft_collision_goal, false);
    bool const colliding = check_samples_collision(collision, robot, *result);
    collision.soft_collision_start = soft_start;
    collision.soft_collision_goal = soft_goal;
    if (colliding) throw VelkorError(module, "The path of the motion '" + motion.name + "' collides.");
    pose_kept.dismiss();
    std::vector<double> const& end = result->positions.back();
    if (auto const shared_arm = std::dynamic_pointer_cast<RobotArm>(shared_robot)) shared_arm->set_position(end);
    environment->collision->update_joint_position(shared_robot, end);
    return result;
}

}  // namespace velkor
