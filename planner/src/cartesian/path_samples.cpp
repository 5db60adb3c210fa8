#include "velkor/cartesian/path_samples.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "velkor/cartesian/cartesian_to_joint.hpp"
#include "velkor/error.hpp"
#include "velkor/generator_call.hpp"
#include "velkor/sample_trajectory.hpp"
#include "velkor/tervak/input_parameter.hpp"
#include "velkor/tervak/trajectory.hpp"

namespace velkor::motion {

namespace {

// The first and last steps of a ramp from rest reach about 4/3 of the
// average jerk in the velocity change between samples; the jerk limit of the
// path parameter leaves room for that.
constexpr double ramp_jerk_share = 0.75;

std::vector<double> pose_of(Frame const& frame) {
    auto const e = frame.to_euler();
    return {e.begin(), e.end()};
}

// The change of the six pose coordinates from one frame to the next. An
// Euler angle that crosses ±π changes by the short way round, not by almost 2π.
std::array<double, 6> pose_change(Frame const& from, Frame const& to) {
    auto const a = from.to_euler();
    auto const b = to.to_euler();
    std::array<double, 6> change{};
    for (std::size_t i = 0; i < 6; ++i) {
        change[i] = b[i] - a[i];
        if (i >= 3) change[i] = std::remainder(change[i], 2.0 * std::numbers::pi);
    }
    return change;
}

}  // namespace

std::vector<std::vector<double>> path_configurations(std::shared_ptr<RobotArm> const& robot,
                                                     std::vector<Frame> const& frames,
                                                     std::vector<double> const& q_reference) {
    std::vector<std::vector<double>> configurations(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        configurations[i] = cartesian_to_joint_position(
            robot, pose_of(frames[i]), i == 0 ? q_reference : configurations[i - 1], Frame::Identity(), i == 0);
    }
    return configurations;
}

double path_subdivision(std::vector<Frame> const& frames, double tolerance) {
    // The subdivision each three consecutive frames around frame i ask for.
    std::vector<double> asked(frames.size(), 0.0);
    for (std::size_t i = 1; i + 1 < frames.size(); ++i) {
        Eigen::Vector3d const a = frames[i - 1].translation(), b = frames[i].translation(),
                              c = frames[i + 1].translation();
        double const ab = (b - a).norm(), bc = (c - b).norm(), ca = (a - c).norm();
        double const twice_area = (b - a).cross(c - a).norm();
        if (!(twice_area > 0.0)) continue;  // straight on, or a frame repeated
        // A chord h of a circle of radius r strays from it by h²/(8r).
        double const radius = ab * bc * ca / (2.0 * twice_area);
        asked[i] = std::max(ab, bc) / std::sqrt(8.0 * tolerance * radius);
    }
    // A bend at a single frame between straight stretches is a corner of
    // the path, which finer frames would not round off.
    double subdivision = 1.0;
    for (std::size_t i = 1; i + 1 < frames.size(); ++i) {
        bool const alone = frames.size() > 3 && !(asked[i - 1] > 1.0) && !(i + 2 < frames.size() && asked[i + 1] > 1.0);
        if (!alone) subdivision = std::max(subdivision, asked[i]);
    }
    return subdivision;
}

std::vector<double> path_lengths(std::vector<Frame> const& frames) {
    std::vector<double> lengths(frames.size(), 0.0);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        double const travel = frames[i].translational_distance(frames[i - 1]);
        double const turn = turn_length * frames[i].angular_distance(frames[i - 1]);
        lengths[i] = lengths[i - 1] + std::max(travel, turn);
    }
    return lengths;
}

PathTiming path_timing(Robot const& robot, std::vector<std::vector<double>> const& configurations,
                       std::vector<double> const& lengths, double speed) {
    auto const max_acceleration = robot.get_max_acceleration();
    auto const max_jerk = robot.get_max_jerk();
    double acceleration = std::numeric_limits<double>::infinity();
    double jerk = acceleration;
    for (std::size_t i = 1; i < configurations.size(); ++i) {
        double const length = lengths[i] - lengths[i - 1];
        if (!(length > 0.0)) continue;
        for (std::size_t j = 0; j < configurations[i].size(); ++j) {
            // Joint motion per metre of path.
            double const slope = std::abs(configurations[i][j] - configurations[i - 1][j]) / length;
            if (slope == 0.0) continue;
            acceleration = std::min(acceleration, max_acceleration[j] / slope);
            jerk = std::min(jerk, ramp_jerk_share * max_jerk[j] / slope);
        }
    }
    if (!std::isfinite(acceleration)) acceleration = speed * speed;
    if (!std::isfinite(jerk)) jerk = speed * speed * speed;
    return {speed, acceleration, jerk};
}

FollowedPath follow_path(std::shared_ptr<RobotArm> const& robot, std::vector<Frame> const& frames,
                       std::vector<double> const& lengths, std::vector<std::vector<double>> const& configurations,
                       PathTiming const& timing, double delta_time) {
    double const length = lengths.back();
    tervak::InputParameter input(1);
    input.current_position = {0.0};
    input.target_position = {length};
    input.current_velocity = input.current_acceleration = input.target_velocity = input.target_acceleration = {0.0};
    input.max_velocity = {timing.speed};
    input.max_acceleration = {timing.acceleration};
    input.max_jerk = {timing.jerk};
    // A whole number of periods, so that every sample lies one period after the last.
    input.duration_discretization = tervak::DurationDiscretization::Discrete;
    tervak::Trajectory along(1);
    if (!calculate_trajectory(input, along, delta_time)) {
        throw VelkorError("planner", "Could not find a timing of the path within the joint limits.");
    }

    double const periods = std::round(along.duration / delta_time);
    if (!(periods + 1.0 < double(max_trajectory_samples))) {
        throw VelkorError("planner", "Following the path would need more than '" + std::to_string(max_trajectory_samples) +
                                         "' samples; please choose a higher velocity.");
    }
    std::size_t const count = std::size_t(periods) + 1;
    std::size_t const n = robot->get_degrees_of_freedom();
    Trajectory result(n);
    result.times.resize(count);
    result.positions.assign(count, std::vector<double>(n, 0.0));
    result.velocities.assign(count, std::vector<double>(n, 0.0));
    result.accelerations.assign(count, std::vector<double>(n, 0.0));

    std::vector<double> s(1), s_rate(1), s_acceleration(1);
    std::vector<double> velocity(6), acceleration(6);
    std::size_t i = 0;  // the segment from frame i to frame i + 1; samples only move forward
    double peak_speed = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        double const t = k + 1 == count ? along.duration : std::min(along.duration, double(k) * delta_time);
        result.times[k] = t;
        along.at_time(t, s, s_rate, s_acceleration);
        peak_speed = std::max(peak_speed, s_rate[0]);
        double const at = std::clamp(s[0], 0.0, length);
        while (i + 2 < frames.size() && !(at < lengths[i + 1])) ++i;
        double const segment = lengths[i + 1] - lengths[i];
        double const fraction = segment > 0.0 ? std::clamp((at - lengths[i]) / segment, 0.0, 1.0) : 1.0;
        // The last sample is the path's last frame itself, not an
        // interpolation that reaches it only up to rounding.
        Frame const pose = k + 1 == count && k > 0 ? frames.back() : frames[i].interpolate(fraction, frames[i + 1]);
        std::vector<double> const& previous = k == 0 ? configurations.front() : result.positions[k - 1];
        // Inner samples take their rates from their neighbours below, so
        // only the two ends need the mapping of the pose rates.
        if (k != 0 && k + 1 != count) {
            result.positions[k] = cartesian_to_joint_position(robot, pose_of(pose), previous, Frame::Identity(), false);
            continue;
        }
        auto const change = pose_change(frames[i], frames[i + 1]);
        for (std::size_t c = 0; c < 6; ++c) {
            double const slope = segment > 0.0 ? change[c] / segment : 0.0;
            velocity[c] = slope * s_rate[0];
            acceleration[c] = slope * s_acceleration[0];
        }
        cartesian_to_joint_state(robot, pose_of(pose), velocity, acceleration, previous, result.positions[k],
                                 result.velocities[k], result.accelerations[k], Frame::Identity(), k == 0);
    }
    result.duration = result.times.back();

    // The samples are one period apart, so central differences give each
    // inner sample the velocity and acceleration its neighbours imply.
    for (std::size_t k = 1; k + 1 < count; ++k) {
        double const h = (result.times[k + 1] - result.times[k - 1]) / 2.0;
        for (std::size_t j = 0; j < n; ++j) {
            double const before = result.positions[k - 1][j], here = result.positions[k][j],
                         after = result.positions[k + 1][j];
            result.velocities[k][j] = (after - before) / (2.0 * h);
            result.accelerations[k][j] = (after - 2.0 * here + before) / (h * h);
        }
    }
    return {std::move(result), peak_speed};
}

}  // namespace velkor::motion
