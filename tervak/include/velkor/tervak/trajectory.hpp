#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "velkor/tervak/profile.hpp"

namespace velkor::tervak {

// Result of a calculation: one seven-phase profile per section and degree of
// freedom, with the end time of every section.
class Trajectory {
public:
    std::size_t degrees_of_freedom{0};
    double duration{0.0};
    std::vector<std::vector<Profile>> profiles;  // [section][dof]
    std::vector<double> cumulative_times;        // end time of every section

    Trajectory() = default;
    explicit Trajectory(std::size_t dofs);
    Trajectory(std::size_t dofs, std::size_t max_number_of_waypoints);

    // Makes room for max_number_of_waypoints + 1 sections of dofs profiles.
    void resize(std::size_t max_number_of_waypoints);

    // State of every degree of freedom at time t. Does nothing when a vector
    // does not hold exactly degrees_of_freedom entries.
    void at_time(double t, std::vector<double>& position, std::vector<double>& velocity,
                 std::vector<double>& acceleration) const;
    void at_time(double t, std::vector<double>& position, std::vector<double>& velocity,
                 std::vector<double>& acceleration, std::vector<double>& jerk, std::size_t& new_section) const;

    // Calls back, per degree of freedom in order, with the local time and the
    // state and jerk to integrate from.
    template <class Callback>
    void state_to_integrate_from(double t, std::size_t& new_section, Callback&& callback) const;
    void state_to_integrate_from(
        double t, std::size_t& new_section,
        std::function<void(std::size_t, double, double, double, double, double)> const& callback) const {
        state_to_integrate_from<decltype(callback)>(t, new_section, callback);
    }

    // Calls back with the local time and the state and jerk to integrate
    // from, `t` after the start of the section whose profile is P (the first
    // section starts with P's brake).
    template <class Callback>
    static void state_in_section(Profile const& P, double t, bool first, Callback&& callback);

    std::vector<PositionBound> get_position_extrema() const;

    void append(Trajectory const& other);

    // Velocities and accelerations at the intermediate positions.
    void get_intermediate_states(std::vector<std::vector<double>>& velocities,
                                 std::vector<std::vector<double>>& accelerations) const;
};

template <class Callback>
void Trajectory::state_to_integrate_from(double t, std::size_t& new_section, Callback&& callback) const {
    const std::size_t sections = profiles.size();
    if (sections == 0) {
        new_section = 0;
        return;
    }
    if (t >= duration) {
        new_section = sections;
        auto const& last = profiles.back();
        for (std::size_t i = 0; i < degrees_of_freedom; ++i) {
            Profile const& P = last[i];
            const double base = sections >= 2 ? cumulative_times[sections - 2] : P.brake.duration;
            callback(i, t - (base + P.t_sum[6]), P.p[7], P.v[7], P.a[7], 0.0);
        }
        return;
    }

    std::size_t section = 0;
    while (section < cumulative_times.size() && cumulative_times[section] <= t) {
        ++section;
    }
    new_section = section;
    if (section > 0) {
        t -= cumulative_times[section - 1];
    }
    if (section >= sections) {
        section = sections - 1;
    }
    auto const& current = profiles[section];
    for (std::size_t i = 0; i < degrees_of_freedom; ++i) {
        state_in_section(current[i], t, section == 0,
                         [&](double tau, double p, double v, double a, double j) { callback(i, tau, p, v, a, j); });
    }
}

template <class Callback>
void Trajectory::state_in_section(Profile const& P, double t, bool first, Callback&& callback) {
    if (first && P.brake.duration > 0) {
        if (t < P.brake.duration) {
            const std::size_t k = t >= P.brake.t[0] ? 1 : 0;
            const double tau = k == 1 ? t - P.brake.t[0] : t;
            callback(tau, P.brake.p[k], P.brake.v[k], P.brake.a[k], P.brake.j[k]);
            return;
        }
        t -= P.brake.duration;
    }
    if (t >= P.t_sum[6]) {
        callback(t - P.t_sum[6], P.p[7], P.v[7], P.a[7], 0.0);
        return;
    }
    std::size_t k = 0;
    while (k < 7 && P.t_sum[k] <= t) {
        ++k;
    }
    const double tau = k > 0 ? t - P.t_sum[k - 1] : t;
    callback(tau, P.p[k], P.v[k], P.a[k], P.j[k]);
}

}  // namespace velkor::tervak
