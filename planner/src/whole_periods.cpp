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

bool ends_in_motion(tervak::InputParameter const& input) {
    auto const moving = [](std::vector<double> const& values) {
        return std::any_of(values.begin(), values.end(), [](double x) { return x != 0.0; });
    };
    return moving(input.target_velocity) || moving(input.target_acceleration);
}

bool regenerate_in_whole_periods(Generate const& generate, tervak::InputParameter const& input,
                                 tervak::Trajectory& trajectory, double delta_time) {
    // Secant steps, and the share of a period within which the end counts as on the grid.
    constexpr int max_steps = 60;
    constexpr double on_grid = 1e-9;
    if (!ends_in_motion(input)) return false;
    double const duration = trajectory.duration;
    std::size_t const periods = whole_periods(duration, delta_time);
    double const target = static_cast<double>(periods) * delta_time;
    if (std::abs(duration - target) <= on_grid * delta_time) return true;

    tervak::InputParameter scaled = input;
    tervak::Trajectory candidate = trajectory;
    // A velocity limit keeps what the boundary states need of it.
    std::vector<double> needed(input.max_velocity.size(), 0.0);
    for (std::size_t i = 0; i < needed.size(); ++i) {
        for (auto const* state : {&input.current_velocity, &input.target_velocity}) {
            if (i < state->size()) needed[i] = std::max(needed[i], std::abs((*state)[i]));
        }
    }
    // The duration at the scale r, or a negative value when there is no trajectory.
    auto const duration_at = [&](double r) {
        for (std::size_t i = 0; i < input.max_velocity.size(); ++i) {
            scaled.max_velocity[i] = std::min(input.max_velocity[i], std::max(input.max_velocity[i] * r, needed[i]));
            scaled.max_acceleration[i] = input.max_acceleration[i] * r * r;
            scaled.max_jerk[i] = input.max_jerk[i] * r * r * r;
        }
        return generate(scaled, candidate) ? candidate.duration : -1.0;
    };
    // Secant steps on the scale, from the unscaled trajectory and the scale
    // that would be exact from rest to rest (ends in motion take a little more).
    double r_before = 1.0;
    double miss_before = duration - target;
    double r = duration / target;
    for (int step = 0; step < max_steps; ++step) {
        double const d = duration_at(r);
        if (d < 0.0) return false;
        double const miss = d - target;
        if (std::abs(miss) <= on_grid * delta_time) {
            trajectory = candidate;
            return true;
        }
        if (!(miss != miss_before)) return false;
        double const next = r - miss * (r - r_before) / (miss - miss_before);
        r_before = r;
        miss_before = miss;
        r = std::clamp(next, 0.5 * r, 1.0);
    }
    return false;
}

}  // namespace velkor
