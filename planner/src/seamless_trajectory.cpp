#include "seamless_trajectory.hpp"

#include <algorithm>

namespace velkor {

namespace {

// The position of a section's profile `t` after the section starts, as the
// generator's trajectory evaluates it (a brake first, in the first section).
double position_in_section(tervak::Profile const& P, double t, bool first) {
    auto const at = [](double tau, double p, double v, double a, double j) {
        return ((tau * j / 6 + a * 0.5) * tau + v) * tau + p;
    };
    if (first && P.brake.duration > 0) {
        if (t < P.brake.duration) {
            std::size_t const k = t >= P.brake.t[0] ? 1 : 0;
            double const tau = k == 1 ? t - P.brake.t[0] : t;
            return at(tau, P.brake.p[k], P.brake.v[k], P.brake.a[k], P.brake.j[k]);
        }
        t -= P.brake.duration;
    }
    if (t >= P.t_sum[6]) return at(t - P.t_sum[6], P.p[7], P.v[7], P.a[7], 0.0);
    std::size_t k = 0;
    while (k < 7 && P.t_sum[k] <= t) ++k;
    double const tau = k > 0 ? t - P.t_sum[k - 1] : t;
    return at(tau, P.p[k], P.v[k], P.a[k], P.j[k]);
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
    if (sections < 2 || trajectory.cumulative_times.size() < sections) return;
    carried.assign(sections, std::vector<double>(n, 0.0));
    double begin = 0.0;
    for (std::size_t i = 0; i + 1 < sections; ++i) {
        double const end = trajectory.cumulative_times[i];
        for (std::size_t d = 0; d < n; ++d) {
            double const step = position_in_section(trajectory.profiles[i][d], end - begin, i == 0) -
                                position_in_section(trajectory.profiles[i + 1][d], 0.0, false);
            carried[i + 1][d] = carried[i][d] + step;
            any_step = any_step || step != 0.0;
        }
        begin = end;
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
    std::vector<double> const& total = carried.back();
    std::vector<double> const& here = carried[section];
    for (std::size_t d = 0; d < position.size(); ++d) {
        position[d] += here[d] - total[d] * back.value;
        velocity[d] -= total[d] * back.slope;
        acceleration[d] -= total[d] * back.bend;
    }
}

}  // namespace velkor
