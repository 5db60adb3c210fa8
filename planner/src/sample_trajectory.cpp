#include "velkor/sample_trajectory.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "velkor/error.hpp"
#include "velkor/robots/robot_arm.hpp"

namespace velkor {

namespace {

std::string const too_many_samples =
    "Sampling the trajectory would need more than " + std::to_string(max_trajectory_samples) +
    " samples; please choose a larger 'delta_time' or 'cartesian_tcp_speed_cutoff'.";

void append_sample(Trajectory& result, double time, std::vector<double> const& p, std::vector<double> const& v,
                   std::vector<double> const& a) {
    if (result.times.size() >= max_trajectory_samples) throw VelkorError("planner", too_many_samples);
    result.times.push_back(time);
    result.positions.push_back(p);
    result.velocities.push_back(v);
    result.accelerations.push_back(a);
}

}  // namespace

void require_samplable(double duration, double delta_time) {
    if (!(std::ceil(duration / delta_time) < static_cast<double>(max_trajectory_samples))) {
        throw VelkorError("planner", too_many_samples);
    }
}

Trajectory sample_trajectory(tervak::Trajectory const& trajectory, std::string const& motion_name,
                             std::shared_ptr<Robot> const& robot, std::optional<double> cartesian_tcp_speed_cutoff,
                             double delta_time) {
    if (cartesian_tcp_speed_cutoff && !(*cartesian_tcp_speed_cutoff > 0.0)) {
        throw VelkorError("planner", "Please specify a positive 'cartesian_tcp_speed_cutoff'.");
    }
    if (!(delta_time > 0.0)) {
        throw VelkorError("planner", "Please specify a valid 'delta_time' parameter for the control rate.");
    }
    std::size_t const n = trajectory.degrees_of_freedom;
    double const end = trajectory.duration;
    require_samplable(end, delta_time);
    double const steps = std::ceil(end / delta_time);

    Trajectory result(n);
    result.motion = motion_name;
    std::size_t const expected = static_cast<std::size_t>(steps) + 1;
    result.times.reserve(expected);
    result.positions.reserve(expected);
    result.velocities.reserve(expected);
    result.accelerations.reserve(expected);

    std::vector<double> p(n), v(n), a(n);
    trajectory.at_time(0.0, p, v, a);
    append_sample(result, 0.0, p, v, a);

    std::shared_ptr<RobotArm> arm;
    if (cartesian_tcp_speed_cutoff && end > 0.0) {
        arm = std::dynamic_pointer_cast<RobotArm>(robot);
        if (!arm) {
            throw VelkorError("planner",
                              "Cartesian approach or retraction is currently only supported for single arm robots.");
        }
    }

    double previous = 0.0;
    double elapsed = 0.0;
    while (end > previous) {
        double const t = std::min(end, previous + delta_time);
        trajectory.at_time(t, p, v, a);
        double next = t;
        if (arm && t < end) {
            double const speed = arm->calculate_tcp_speed(p, v);
            double const cutoff = *cartesian_tcp_speed_cutoff;
            if (speed > cutoff) {
                double const ratio = cutoff / speed;
                next = (t - previous) * ratio + previous;
                trajectory.at_time(next, p, v, a);
                for (std::size_t i = 0; i < n; ++i) {
                    v[i] *= ratio;
                    a[i] *= ratio * ratio;
                }
            }
        }
        elapsed += t - previous;
        append_sample(result, elapsed, p, v, a);
        previous = next;
    }
    result.duration = result.times.back();
    return result;
}

void clamp_positions(Trajectory& trajectory, std::vector<double> const& min_position,
                     std::vector<double> const& max_position) {
    for (auto& q : trajectory.positions) {
        std::size_t const n = std::min({q.size(), min_position.size(), max_position.size()});
        for (std::size_t j = 0; j < n; ++j) {
            if (q[j] > max_position[j]) q[j] = max_position[j];
            if (q[j] < min_position[j]) q[j] = min_position[j];
        }
    }
}

}  // namespace velkor
