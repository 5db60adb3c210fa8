#include "velkor/whole_periods.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "velkor/generator_call.hpp"

namespace velkor {

namespace {

// Of a period: how near a whole number of periods a duration counts as on it.
constexpr double rounding = 1e-9;

void scale(std::vector<double>& values, double factor) {
    for (double& value : values) value *= factor;
}

// The trajectory of `input` asked of the generator with a minimum duration
// of the first whole period after it: the generator then finds each joint a
// profile of that duration at the limits as given, where no scale of the
// limits slows the trajectory (the joint that sets its duration has a
// target state that needs all of its limits). Where some joint has no
// profile of that duration, the next whole period after the one it gives.
// The generator takes no minimum duration through intermediate positions.
bool regenerate_with_minimum_duration(tervak::Tervak& generator, tervak::InputParameter const& input,
                                      tervak::Trajectory& trajectory, double delta_time, double on_grid) {
    constexpr int max_attempts = 4;
    if (!input.intermediate_positions.empty()) return false;
    tervak::InputParameter held = input;
    tervak::Trajectory candidate = trajectory;
    double target = static_cast<double>(whole_periods(trajectory.duration, delta_time)) * delta_time;
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        held.minimum_duration = target;
        if (motion::generate(generator, held, candidate, delta_time) < 0) return false;
        double const periods = static_cast<double>(whole_periods(candidate.duration, delta_time));
        if (std::abs(candidate.duration - periods * delta_time) <= on_grid * delta_time) {
            trajectory = candidate;
            return true;
        }
        target = periods * delta_time;
    }
    return false;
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

bool regenerate_in_whole_periods(tervak::Tervak& generator, tervak::InputParameter const& input,
                                 tervak::Trajectory& trajectory, double delta_time) {
    // Steps of the search, and the share of a period within which the end counts as on the grid.
    constexpr int max_steps = 100;
    constexpr double on_grid = 1e-9;
    if (!ends_in_motion(input)) return false;
    double const duration = trajectory.duration;
    std::size_t const periods = whole_periods(duration, delta_time);
    double target = static_cast<double>(periods) * delta_time;
    if (std::abs(duration - target) <= on_grid * delta_time) return true;

    // A minimum duration asked for is rounded up to whole periods: where it
    // holds the motion back, that alone brings the end onto the grid, at the
    // limits as given.
    tervak::InputParameter scaled = input;
    if (scaled.minimum_duration) {
        scaled.minimum_duration = static_cast<double>(whole_periods(*input.minimum_duration, delta_time)) * delta_time;
    }
    tervak::Trajectory candidate = trajectory;
    std::size_t const dof = input.max_velocity.size();
    // The boundary states stay, so the scaled limits keep (up to the
    // input's own) what those states need of them: their accelerations; and
    // their velocities and the velocity each reaches while its acceleration
    // changes at the jerk limit towards zero, the target's before it (as the
    // generator checks it), the start's after it (a start whose acceleration
    // heads to a velocity limit reaches it just so); where the input's
    // velocity limit leaves no more room than that, the jerk it needs within
    // it. Inputs that were valid scaled alike stay as they were. (A start
    // beyond the input's own limits is braked at its jerk limit, as the
    // generator does for any start.)
    auto const at = [](std::vector<double> const& values, std::size_t i) {
        return i < values.size() ? values[i] : 0.0;
    };
    auto const keep_boundary_states = [&](std::size_t i, double r) {
        double const v0 = at(input.current_velocity, i);
        double const a0 = at(input.current_acceleration, i);
        double const v = at(input.target_velocity, i);
        double const a = at(input.target_acceleration, i);
        // How far each state stands towards the velocity limit on the side
        // its acceleration concerns (the lower one the negated upper one):
        // the start's heads to the side its acceleration points to, the
        // target's came from the other side.
        double const ahead = a0 > 0.0 ? v0 : -v0;
        double const from = a < 0.0 ? v : -v;
        double jerk = input.max_jerk[i] * r * r * r;
        double const velocity =
            std::min(input.max_velocity[i], std::max({input.max_velocity[i] * r, std::abs(v0), std::abs(v),
                                                      ahead + a0 * a0 / (2.0 * jerk), from + a * a / (2.0 * jerk)}));
        for (auto const& [stands, acceleration] : {std::pair{ahead, a0}, std::pair{from, a}}) {
            if (acceleration == 0.0) continue;
            jerk = velocity > stands ? std::max(jerk, acceleration * acceleration / (2.0 * (velocity - stands)))
                                     : input.max_jerk[i];
        }
        scaled.max_velocity[i] = velocity;
        scaled.max_acceleration[i] = std::min(input.max_acceleration[i],
                                              std::max({input.max_acceleration[i] * r * r, std::abs(a0), std::abs(a)}));
        scaled.max_jerk[i] = std::min(input.max_jerk[i], jerk);
    };
    // The states at the intermediate positions, held unless the trajectory
    // starts with a brake, which a calculation through given states has not:
    // re-optimised for each scale, they would land in another optimum (and
    // path) each time, and the duration would jump between them.
    std::size_t const n = input.intermediate_positions.size();
    bool const brakes = std::any_of(trajectory.profiles[0].begin(), trajectory.profiles[0].end(),
                                    [](tervak::Profile const& profile) { return profile.brake.duration > 0.0; });
    bool const hold = n > 0 && input.control_interface == tervak::ControlInterface::Position && !brakes;
    std::vector<std::vector<double>> held_velocities(hold ? n : 0, std::vector<double>(dof));
    std::vector<std::vector<double>> held_accelerations = held_velocities;
    for (std::size_t k = 0; k < held_velocities.size(); ++k) {
        for (std::size_t i = 0; i < dof; ++i) {
            held_velocities[k][i] = trajectory.profiles[k + 1][i].v[0];
            held_accelerations[k][i] = trajectory.profiles[k + 1][i].a[0];
        }
    }
    std::vector<std::vector<double>> velocities = held_velocities;
    std::vector<std::vector<double>> accelerations = held_accelerations;
    // The duration at the scale r, or a negative value when there is no trajectory.
    auto const duration_at = [&](double r) {
        for (std::size_t i = 0; i < dof; ++i) {
            keep_boundary_states(i, r);
        }
        int status = 0;
        if (hold) {
            // A hair slower than the limits: a state on a limit (the
            // optimiser puts some there) stays within it after rounding.
            double const slower = r * (1.0 - 1e-12);
            for (std::size_t k = 0; k < n; ++k) {
                for (std::size_t i = 0; i < dof; ++i) {
                    velocities[k][i] = held_velocities[k][i] * slower;
                    accelerations[k][i] = held_accelerations[k][i] * slower * slower;
                }
            }
            status = motion::generate_through_states(generator, scaled, velocities, accelerations, candidate);
        } else {
            status = motion::generate(generator, scaled, candidate, delta_time);
        }
        return status >= 0 ? candidate.duration : -1.0;
    };
    // Secant steps on the scale, from the unscaled trajectory and the scale
    // that would be exact from rest to rest (ends in motion take a little
    // more), kept between the scales known to end before and after the
    // target: that bracket is halved where a step would leave it or where two
    // steps did not halve it. Where the duration jumps over the target (a
    // joint whose profiles cannot take the durations between), the bracket
    // closes on the jump: the target becomes the next period boundary after it.
    struct Point {
        double scale;
        double duration;
    };
    Point below{1.0, duration};
    std::optional<Point> above;
    Point last = below;
    // The bracket's widths after the last three steps, latest first.
    double widths[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double r = input.minimum_duration ? 1.0 : duration / target;
    for (int step = 0; step < max_steps; ++step) {
        double const d = duration_at(r);
        if (d < 0.0) break;
        if (std::abs(d - target) <= on_grid * delta_time) {
            trajectory = candidate;
            return true;
        }
        Point const now{r, d};
        if (d < target) {
            below = now;
        } else {
            above = now;
        }
        if (above && std::abs(above->scale - below.scale) <= 1e-12 * below.scale) {
            target = static_cast<double>(whole_periods(above->duration, delta_time)) * delta_time;
            below = last = *above;
            above.reset();
            widths[0] = widths[1] = widths[2] = HUGE_VAL;
            r = below.scale * below.duration / target;
            continue;
        }
        if (above) {
            widths[2] = widths[1];
            widths[1] = widths[0];
            widths[0] = std::abs(above->scale - below.scale);
        }
        double next = r - (d - target) * (r - last.scale) / (d - last.duration);
        last = now;
        if (above) {
            double const low = std::min(above->scale, below.scale);
            double const high = std::max(above->scale, below.scale);
            if (!(next > low && next < high) || widths[0] > 0.5 * widths[2]) next = 0.5 * (low + high);
        } else if (!(next >= 0.5 * below.scale && next < below.scale)) {
            next = below.scale * below.duration / target;
        }
        r = next;
    }
    return regenerate_with_minimum_duration(generator, input, trajectory, delta_time, on_grid);
}

}  // namespace velkor
