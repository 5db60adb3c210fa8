#include "seamless_trajectory.hpp"

#include <algorithm>
#include <cmath>

namespace velkor {

namespace {

// The position and velocity of a section's profile `t` after the section
// starts, as the generator's trajectory evaluates it.
struct State {
    double position, velocity;
};

State state_in_section(tervak::Profile const& P, double t, bool first) {
    State state{};
    tervak::Trajectory::state_in_section(P, t, first, [&](double tau, double p, double v, double a, double j) {
        state = {((tau * j / 6 + a * 0.5) * tau + v) * tau + p, (0.5 * (tau * j) + a) * tau + v};
    });
    return state;
}

// How long after a seam its velocity step is taken up, at most.
constexpr double step_window = 0.1;

// The velocity step's take-up over its window, in the window's share y:
// g(y) = y - y³ + y⁴ / 2 starts with slope 1 and no bend and ends flat
// (slope and bend 0) at g(1) = 1/2.
struct Uptake {
    double value, slope, bend;
};

Uptake uptake_at(double y) {
    double const y2 = y * y;
    return {y - y2 * y + 0.5 * y2 * y2, 1.0 - 3.0 * y2 + 2.0 * y2 * y, 6.0 * y * (y - 1.0)};
}

// A quintic from 0 at 0 to 1 at 1 whose first and second derivatives vanish
// at both ends, and those derivatives.
struct Blend {
    double value, slope, bend;
};

Blend blend_at(double x) {
    if (x <= 0.0) return {0.0, 0.0, 0.0};
    if (x >= 1.0) return {1.0, 0.0, 0.0};
    double const x2 = x * x;
    return {x2 * x * (10.0 - 15.0 * x + 6.0 * x2), 30.0 * x2 * (1.0 - x) * (1.0 - x),
            60.0 * x * (1.0 - x) * (1.0 - 2.0 * x)};
}

}  // namespace

SeamlessTrajectory::SeamlessTrajectory(tervak::Trajectory const& trajectory)
    : trajectory(trajectory), jerk(trajectory.degrees_of_freedom) {
    std::size_t const sections = trajectory.profiles.size();
    std::size_t const n = trajectory.degrees_of_freedom;
    if (sections == 0 || trajectory.cumulative_times.size() < sections) return;
    carried.assign(sections, std::vector<double>(n, 0.0));
    settled.assign(1, std::vector<double>(n, 0.0));
    double const duration = trajectory.duration;
    double begin = 0.0;
    for (std::size_t i = 0; i + 1 < sections; ++i) {
        double const end = trajectory.cumulative_times[i];
        Seam seam{end, std::min(step_window, duration - end), std::vector<double>(n, 0.0)};
        bool velocity_step = false;
        for (std::size_t d = 0; d < n; ++d) {
            State const from = state_in_section(trajectory.profiles[i][d], end - begin, i == 0);
            State const to = state_in_section(trajectory.profiles[i + 1][d], 0.0, false);
            double const step = from.position - to.position;
            carried[i + 1][d] = carried[i][d] + step;
            seam.velocity_step[d] = from.velocity - to.velocity;
            any_step = any_step || step != 0.0;
            velocity_step = velocity_step || seam.velocity_step[d] != 0.0;
        }
        // A step at the very end has no time to be taken up; it is left.
        if (velocity_step && seam.window > 0.0) {
            std::vector<double> after = settled.back();
            for (std::size_t d = 0; d < n; ++d) after[d] += seam.velocity_step[d] * seam.window * 0.5;
            settled.push_back(std::move(after));
            taken_up.push_back(seam.time + seam.window);
            seams.push_back(std::move(seam));
            any_step = true;
        }
        begin = end;
    }
    total = carried.back();
    for (std::size_t d = 0; d < n; ++d) total[d] += settled.back()[d];
    // The generator accepts a profile that ends within its precision of its
    // target; one farther off does not aim for it (a joint left to keep its
    // velocity) and ends where it ends.
    if (!(duration > 0.0)) return;
    for (std::size_t d = 0; d < n; ++d) {
        tervak::Profile const& last = trajectory.profiles.back()[d];
        double const miss = last.pf - last.p[7];
        if (miss != 0.0 && std::abs(miss) < tervak::Profile::position_precision) {
            total[d] -= miss;
            any_step = true;
        }
    }
}

void SeamlessTrajectory::at_time(double t, std::vector<double>& position, std::vector<double>& velocity,
                                 std::vector<double>& acceleration) const {
    if (!any_step) {
        trajectory.at_time(t, position, velocity, acceleration);
        return;
    }
    std::size_t section = 0;
    trajectory.at_time(t, position, velocity, acceleration, jerk, section);
    section = std::min(section, carried.size() - 1);
    double const duration = trajectory.duration;
    Blend back{1.0, 0.0, 0.0};
    if (duration > 0.0) {
        back = blend_at(t / duration);
        back.slope /= duration;
        back.bend /= duration * duration;
    }
    // The velocity steps whose windows have ended by t (the windows end in
    // the order of their seams), and those still being taken up.
    std::size_t const done =
        static_cast<std::size_t>(std::upper_bound(taken_up.begin(), taken_up.end(), t) - taken_up.begin());
    std::vector<double> const& here = carried[section];
    std::vector<double> const& up = settled[done];
    for (std::size_t d = 0; d < position.size(); ++d) {
        position[d] += here[d] + up[d] - total[d] * back.value;
        velocity[d] -= total[d] * back.slope;
        acceleration[d] -= total[d] * back.bend;
    }
    for (std::size_t i = done; i < seams.size() && seams[i].time <= t; ++i) {
        Seam const& seam = seams[i];
        Uptake const u = uptake_at((t - seam.time) / seam.window);
        for (std::size_t d = 0; d < position.size(); ++d) {
            double const step = seam.velocity_step[d];
            position[d] += step * seam.window * u.value;
            velocity[d] += step * u.slope;
            acceleration[d] += step * u.bend / seam.window;
        }
    }
}

}  // namespace velkor
