#include "velkor/whole_periods.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velkor {

namespace {

// Of a period: how near a whole number of periods a duration counts as on it.
constexpr double rounding = 1e-9;

void scale(std::vector<double>& values, double factor) {
    for (double& value : values) value *= factor;
}

}  // namespace

std::size_t whole_periods(double duration, double delta_time) {
    if (!(duration > 0.0)) return 0;
    return static_cast<std::size_t>(std::ceil(duration / delta_time - rounding));
}

bool stretch_to_whole_periods(tervak::InputParameter& input, double duration, double delta_time) {
    double const periods = static_cast<double>(whole_periods(duration, delta_time));
    if (std::abs(duration / delta_time - periods) <= rounding) return false;
    double const r = duration / (periods * delta_time);
    scale(input.max_velocity, r);
    scale(input.max_acceleration, r * r);
    scale(input.max_jerk, r * r * r);
    scale(input.current_velocity, r);
    scale(input.target_velocity, r);
    scale(input.current_acceleration, r * r);
    scale(input.target_acceleration, r * r);
    return true;
}

bool regenerate_in_whole_periods(Generate const& generate, tervak::InputParameter const& input,
                                 tervak::Trajectory& trajectory, double delta_time) {
    // Bisection steps, and the share of a period within which the end counts as on the grid.
    constexpr int max_steps = 80;
    constexpr double on_grid = 1e-10;
    constexpr int max_widenings = 8;
    auto const moving = [](std::vector<double> const& values) {
        return std::any_of(values.begin(), values.end(), [](double x) { return x != 0.0; });
    };
    if (!moving(input.target_velocity) && !moving(input.target_acceleration)) return false;
    double const duration = trajectory.duration;
    std::size_t const periods = whole_periods(duration, delta_time);
    double const target = static_cast<double>(periods) * delta_time;
    if (std::abs(duration - target) <= on_grid * delta_time) return true;

    tervak::InputParameter scaled = input;
    tervak::Trajectory candidate = trajectory;
    // The duration at the scale r, or a negative value when there is no trajectory.
    auto const duration_at = [&](double r) {
        for (std::size_t i = 0; i < input.max_velocity.size(); ++i) {
            scaled.max_velocity[i] = input.max_velocity[i] * r;
            scaled.max_acceleration[i] = input.max_acceleration[i] * r * r;
            scaled.max_jerk[i] = input.max_jerk[i] * r * r * r;
        }
        return generate(scaled, candidate) ? candidate.duration : -1.0;
    };
    // A scale at which the trajectory lasts at least the whole periods: from
    // rest to rest duration / target would be exact, ends in motion take a
    // little more.
    double fast = 1.0;
    double slow = duration / target;
    double slow_duration = duration_at(slow);
    for (int widening = 0; slow_duration >= 0.0 && slow_duration < target; ++widening) {
        if (widening == max_widenings) return false;
        fast = slow;
        slow *= std::max(0.5, slow_duration / target);
        slow_duration = duration_at(slow);
    }
    if (slow_duration < 0.0) return false;
    if (std::abs(slow_duration - target) <= on_grid * delta_time) {
        trajectory = candidate;
        return true;
    }
    for (int step = 0; step < max_steps; ++step) {
        double const middle = 0.5 * (fast + slow);
        double const d = duration_at(middle);
        if (d < 0.0) return false;
        if (std::abs(d - target) <= on_grid * delta_time) {
            trajectory = candidate;
            return true;
        }
        (d < target ? fast : slow) = middle;
    }
    return false;
}

}  // namespace velkor
