// Planning a path-following motion: the tool along a Cartesian path, slowed
// down until every joint keeps its limits.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "point_to_point/search.hpp"
#include "velkor/error.hpp"
#include "velkor/motion/path_samples.hpp"
#include "velkor/motion/time_stretch.hpp"
#include "velkor/planner.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor {

namespace {

std::string const module = "planner";

// A joint faster than this many times its limit between two frames at the
// requested speed has jumped (a singularity or another solution branch).
constexpr double singular_ratio = 100.0;
// Slowing down by the measured excess alone may land a hair above the limits
// because the samples fall on other points of the path.
constexpr double stretch_margin = 1.02;
constexpr double speed_factor_without_trajectory = 0.5;

// The largest joint speed between consecutive configurations, relative to
// its limit, at `rate` configurations per second.
double largest_speed_ratio(std::vector<std::vector<double>> const& configurations, std::vector<double> const& max_velocity,
                           double rate) {
    double largest = 0.0;
    for (std::size_t i = 1; i < configurations.size(); ++i) {
        for (std::size_t j = 0; j < max_velocity.size(); ++j) {
            double const ratio = std::abs(configurations[i][j] - configurations[i - 1][j]) * rate / max_velocity[j];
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
        shared_arm && shared_arm->joint_position.size() == dof) {
        reference = shared_arm->joint_position;
    }
    auto const max_velocity = arm->get_max_velocity();

    // Each attempt samples the path anew at the speed it tries. The path
    // parameter counts frames: at the requested speed one frame per period;
    // a path that ignores the speed (its frames given as they are) is slowed
    // by running through its frames more slowly instead.
    PathFollowingMotion attempt = motion;
    attempt.feasible_velocity = motion.velocity;
    std::size_t const attempts = motion.soft_failure ? 10 : 1;
    std::optional<std::size_t> first_steps;  // frame steps of the first path sampled
    double ramp_acceleration = 1.0, ramp_jerk = 1.0;
    std::optional<Trajectory> result;
    for (std::size_t i = 0; i < attempts && !result; ++i) {
        std::vector<Frame> const frames = attempt.calculate_path(delta_time);
        if (frames.size() < 2) {
            attempt.feasible_velocity *= speed_factor_without_trajectory;
            continue;
        }
        std::size_t const steps = frames.size() - 1;
        if (!first_steps) first_steps = steps;
        double const rate =
            double(steps) / double(*first_steps) * (attempt.feasible_velocity / motion.velocity) / delta_time;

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
        double const jump = largest_speed_ratio(configurations, max_velocity, rate);
        if (jump > singular_ratio) {
            throw VelkorError(module,
                              "Joint velocity limits exeeded by " + fixed_six(jump) + " times. Possible singularity.");
        }
        motion::PathTiming timing = motion::path_timing(*arm, configurations, rate);
        timing.acceleration *= ramp_acceleration;
        timing.jerk *= ramp_jerk;
        std::optional<Trajectory> trajectory;
        if (!solved([&] { trajectory = motion::follow_path(arm, frames, configurations, timing, delta_time); })) continue;

        double const excess = motion::time_stretch_needed(*trajectory, *arm);
        if (excess <= 1.0) {
            result = std::move(trajectory);
        } else if (std::isfinite(excess)) {
            double const stretch = excess * stretch_margin;
            attempt.feasible_velocity /= stretch;
            ramp_acceleration /= stretch * stretch;
            ramp_jerk /= stretch * stretch * stretch;
        }
    }

    last_calculation_duration = point_to_point::elapsed_milliseconds(started);
    if (!result) throw VelkorError(module, "Could not find a trajectory with joint velocities within the limits.");
    result->motion = motion.name;
    std::vector<double> const& end = result->positions.back();
    if (auto const shared_arm = std::dynamic_pointer_cast<RobotArm>(shared_robot)) shared_arm->joint_position = end;
    environment->collision->update_joint_position(shared_robot, end);
    return result;
}

}  // namespace velkor
