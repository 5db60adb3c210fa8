#include "tool_speed_pace.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

namespace velkor {

namespace {

// The least of `values` within `radius` places of each place.
std::vector<double> running_min(std::vector<double> const& values, std::size_t radius) {
    std::size_t const n = values.size();
    std::vector<double> result(n);
    std::deque<std::size_t> window;  // places of increasing values
    std::size_t next = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t const last = std::min(n - 1, i + radius);
        for (; next <= last; ++next) {
            while (!window.empty() && values[window.back()] >= values[next]) window.pop_back();
            window.push_back(next);
        }
        while (window.front() + radius < i) window.pop_front();
        result[i] = values[window.front()];
    }
    return result;
}

// The mean of `values` over the 2 * `radius` + 1 places around each place,
// an end value standing in for the places beyond that end.
std::vector<double> running_mean(std::vector<double> const& values, std::size_t radius) {
    std::size_t const n = values.size();
    std::vector<double> padded;
    padded.reserve(n + 2 * radius);
    padded.insert(padded.end(), radius, values.front());
    padded.insert(padded.end(), values.begin(), values.end());
    padded.insert(padded.end(), radius, values.back());
    std::vector<double> sums(padded.size() + 1, 0.0);
    for (std::size_t i = 0; i < padded.size(); ++i) sums[i + 1] = sums[i] + padded[i];
    std::vector<double> result(n);
    double const width = static_cast<double>(2 * radius + 1);
    for (std::size_t i = 0; i < n; ++i) result[i] = (sums[i + 2 * radius + 1] - sums[i]) / width;
    return result;
}

}  // namespace

double smoothstep(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x * x * x * (10.0 + x * (6.0 * x - 15.0));
}

ToolSpeedPace::ToolSpeedPace(std::vector<double> const& ceiling, double step, std::size_t reach,
                             std::optional<std::size_t> start_hold, std::optional<std::size_t> end_hold)
    : step(step) {
    // Control j (from -1 to N) is the mean of means of least ceilings, each
    // taken far enough around it that it stays below the ceiling within two
    // places; the B-spline between grid points i and i + 1 mixes controls
    // i - 1 to i + 1 and so keeps below the ceiling at both points.
    // It is built on the logarithm of the pace: a change of the pace by a
    // factor then takes the same time however slow the pace is, and the
    // pace's change by output time (its derivative times itself) shrinks with it.
    std::size_t const n = ceiling.size();
    std::vector<double> extended(n + 1);
    extended[0] = std::log(ceiling.front());
    std::transform(ceiling.begin(), ceiling.end(), extended.begin() + 1, [](double c) { return std::log(c); });
    controls = running_mean(running_mean(running_min(extended, 2 * reach + 2), reach), reach);

    // A held end: controls there are 0 (pace 1), from the end to its hold
    // and two more places (the pace is then 1 and flat up to the hold), and
    // leave 0 smoothly.
    double const span = static_cast<double>(4 * reach + 4);
    for (std::size_t k = 0; k < controls.size(); ++k) {
        double const from_start = static_cast<double>(k) - 1.0;             // j
        double const from_end = static_cast<double>(n) - 2.0 - from_start;  // N - 1 - j
        double weight = 1.0;
        if (start_hold) weight *= smoothstep((from_start - static_cast<double>(*start_hold)) / span);
        if (end_hold) weight *= smoothstep((from_end - static_cast<double>(*end_hold)) / span);
        controls[k] *= weight;
    }
    unlowered = controls;
}

void ToolSpeedPace::lower(double amount, std::vector<double> const& share) {
    // Control j (from -1 on) takes the share of grid point j, the first one standing in for j = -1.
    for (std::size_t k = 0; k < controls.size(); ++k) {
        std::size_t const point = k == 0 ? 0 : std::min(k - 1, share.size() - 1);
        controls[k] = unlowered[k] - amount * share[point];
    }
}

void ToolSpeedPace::at(double s, double& pace, double& slope) const {
    // Grid cell i mixes controls i - 1, i and i + 1 (places i to i + 2).
    double const cells = static_cast<double>(controls.size() - 2);
    double const x = s / step;
    double const i = std::clamp(std::floor(x), 0.0, cells - 1.0);
    double const u = x - i;
    auto const k = static_cast<std::size_t>(i);
    double const c0 = controls[k];
    double const c1 = controls[k + 1];
    double const c2 = controls[k + 2];
    pace = std::exp(0.5 * (c0 * (1.0 - u) * (1.0 - u) + c1 * (1.0 + 2.0 * u - 2.0 * u * u) + c2 * u * u));
    slope = pace * (c0 * (u - 1.0) + c1 * (1.0 - 2.0 * u) + c2 * u) / step;
}

}  // namespace velkor
