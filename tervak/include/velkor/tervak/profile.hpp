#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "velkor/tervak/brake_profile.hpp"

namespace velkor::tervak {

// Extremum of the position of one degree of freedom over a trajectory.
struct PositionBound {
    double min{std::numeric_limits<double>::infinity()};
    double max{-std::numeric_limits<double>::infinity()};
    double time_of_min{0.0};
    double time_of_max{0.0};
};

// Seven phases of constant jerk of one degree of freedom in one section,
// preceded (first section only) by a brake. Phase times, jerks and the full
// kinematic state at every phase boundary are stored.
struct Profile {
    enum class LimitCase : std::uint32_t { Acc0Acc1Vel = 0, Vel = 1, Acc0 = 2, Acc1 = 3, Acc0Acc1 = 4, Acc0Vel = 5, Acc1Vel = 6, None = 7 };
    enum class Direction : std::uint32_t { Up = 0, Down = 1 };
    enum class JerkPattern : std::uint32_t { UpDownDownUp = 0, UpDownUpDown = 1 };

    LimitCase limit_case{LimitCase::Acc0Acc1Vel};
    Direction direction{Direction::Up};
    JerkPattern jerk_pattern{JerkPattern::UpDownDownUp};
    std::array<double, 7> t{};
    std::array<double, 7> t_sum{};
    std::array<double, 7> j{};
    std::array<double, 8> a{};
    std::array<double, 8> v{};
    std::array<double, 8> p{};
    double solution_parameter{0.0};
    double pf{0.0};
    double vf{0.0};
    double af{0.0};
    BrakeProfile brake{};

    // Accepts the phase times t (written by the caller together with the start
    // state and the target) when the profile reaches the target within the
    // limits. `set_limits` pins the plateau accelerations to the limits they
    // were computed for (minimum-duration search). `reject_early` returns as
    // soon as a limit is known to be broken; the decision is the same, but a
    // rejected profile is then left half-integrated (limit case and pattern
    // not set), so it suits callers that discard rejected candidates.
    template <JerkPattern pattern, LimitCase limit, bool set_limits = false, bool reject_early = false>
    bool check(double jf, double vMax, double vMin, double aMax, double aMin);

    // The same for velocity control: no position target, no velocity limits.
    template <JerkPattern pattern, LimitCase limit>
    bool check_velocity_control(double jf, double aMax, double aMin);

    // Extrema of the position within this profile (brake included), times
    // measured from the profile start.
    PositionBound get_position_bound() const;

    // A profile that rests in the given state: no phases, no brake; the
    // velocity and acceleration are kept throughout (disabled joints).
    void set_resting(double p0, double v0, double a0);

    static constexpr double zero_tolerance = 2.220446049250313e-16;
    static constexpr double limit_tolerance = 1e-12;
    static constexpr double position_precision = 1e-8;
    static constexpr double velocity_precision = 1e-8;
    static constexpr double acceleration_precision = 1e-10;
    static constexpr double longest_duration = 1e12;
    static constexpr double rounding_tolerance = 1e-12;

    // A limit widened by the tolerance. The tolerance grows with the limit
    // beyond 1: a state integrated to a limit of a few hundred or more is off
    // by more than 1e-12 through rounding alone.
    static double widened_upper(double limit) { return limit + limit_tolerance * std::max(1.0, std::abs(limit)); }
    static double widened_lower(double limit) { return limit - limit_tolerance * std::max(1.0, std::abs(limit)); }

private:
    // The state at the end of phase k from the state at its start.
    [[gnu::always_inline]] void integrate_phase(int k) {
        const double tau = t[k];
        a[k + 1] = j[k] * tau + a[k];
        v[k + 1] = (j[k] * tau * 0.5 + a[k]) * tau + v[k];
        p[k + 1] = ((j[k] * tau / 6 + a[k] * 0.5) * tau + v[k]) * tau + p[k];
    }

    template <JerkPattern pattern>
    void set_jerks(double jf) {
        if constexpr (pattern == JerkPattern::UpDownDownUp) {
            j = {jf, 0, -jf, 0, -jf, 0, jf};
        } else {
            j = {jf, 0, -jf, 0, jf, 0, -jf};
        }
    }

    template <LimitCase limit>
    bool has_minimum_phases() const {
        constexpr double eps = zero_tolerance;
        if constexpr (limit == LimitCase::Acc0Acc1Vel || limit == LimitCase::Acc1Vel || limit == LimitCase::Acc0Vel ||
                      limit == LimitCase::Vel) {
            return t[3] >= eps;
        } else if constexpr (limit == LimitCase::Acc0Acc1) {
            return t[1] >= eps && t[5] >= eps;
        } else if constexpr (limit == LimitCase::Acc0) {
            return t[1] >= eps;
        } else if constexpr (limit == LimitCase::Acc1) {
            return t[5] >= eps;
        } else {
            return true;
        }
    }

    // Phase times that are negative by rounding only (a phase that should be
    // empty) count as empty; every other negative time rejects the profile.
    bool sum_phase_times() {
#pragma GCC unroll 7
        for (int k = 0; k < 7; ++k) {
            if (t[k] < 0) {
                if (!(t[k] > -rounding_tolerance)) {
                    return false;
                }
                t[k] = 0.0;
            }
        }
        t_sum[0] = t[0];
#pragma GCC unroll 6
        for (int k = 1; k < 7; ++k) {
            t_sum[k] = t_sum[k - 1] + t[k];
        }
        return true;
    }
};

template <Profile::JerkPattern pattern, Profile::LimitCase limit, bool set_limits, bool reject_early>
bool Profile::check(double jf, double vMax, double vMin, double aMax, double aMin) {
    if (!sum_phase_times() || !has_minimum_phases<limit>() || t_sum[6] > longest_duration) {
        return false;
    }
    set_jerks<pattern>(jf);

    direction = vMax > 0 ? Direction::Up : Direction::Down;
    const double vUpp = widened_upper(vMax > 0 ? vMax : vMin);
    const double vLow = widened_lower(vMax > 0 ? vMin : vMax);
    const double aUpp = widened_upper(vMax > 0 ? aMax : aMin);
    const double aLow = widened_lower(vMax > 0 ? aMin : aMax);

    // Where the acceleration changes sign inside phase k, the velocity has an
    // extremum there that must stay within the limits. Phases of zero jerk
    // keep the acceleration (its sign cannot change), and neither can it when
    // a phase ends at a plateau pinned to zero: both skip this test.
    const auto extremum_within = [&](int k) {
        if (a[k] * a[k + 1] < -zero_tolerance) {
            const double v_extremum = v[k] - a[k] * a[k] / (2 * j[k]);
            if (v_extremum > vUpp || v_extremum < vLow) {
                return false;
            }
        }
        return true;
    };
    const auto a_within = [&](int k) { return a[k] >= aLow && a[k] <= aUpp; };
    const auto v_within = [&](int k) { return v[k] <= vUpp && v[k] >= vLow; };

    constexpr bool plateau_at_zero = limit == LimitCase::Acc0Acc1Vel || limit == LimitCase::Acc1Vel ||
                                     limit == LimitCase::Acc0Vel || limit == LimitCase::Vel ||
                                     limit == LimitCase::Acc0Acc1;

    integrate_phase(0);
    if constexpr (set_limits && limit == LimitCase::Acc0Acc1) {
        a[1] = aMax;
    }
    if (!extremum_within(0)) {
        return false;
    }
    if constexpr (reject_early) {
        if (!a_within(1)) {
            return false;
        }
    }
    integrate_phase(1);
    integrate_phase(2);
    if constexpr (plateau_at_zero) {
        a[3] = 0.0;
    } else {
        if constexpr (set_limits && limit == LimitCase::Acc1) {
            a[3] = aMin;
        }
        if (!extremum_within(2)) {
            return false;
        }
    }
    if constexpr (reject_early) {
        if (!a_within(3) || !v_within(3)) {
            return false;
        }
    }
    integrate_phase(3);
    if constexpr (reject_early) {
        if (!v_within(4)) {
            return false;
        }
    }
    integrate_phase(4);
    if constexpr (set_limits && limit == LimitCase::Acc0Acc1) {
        a[5] = aMin;
    }
    if (!extremum_within(4)) {
        return false;
    }
    if constexpr (reject_early) {
        if (!a_within(5) || !v_within(5)) {
            return false;
        }
    }
    integrate_phase(5);
    if constexpr (reject_early) {
        if (!v_within(6)) {
            return false;
        }
    }
    integrate_phase(6);
    if (!extremum_within(6)) {
        return false;
    }

    limit_case = limit;
    jerk_pattern = pattern;

    const bool reaches_target = std::abs(p[7] - pf) < position_precision &&
                                std::abs(v[7] - vf) < velocity_precision &&
                                std::abs(a[7] - af) < acceleration_precision;
    if constexpr (reject_early) {
        return reaches_target;
    } else {
        return reaches_target && a_within(1) && a_within(3) && a_within(5) && v_within(3) && v_within(4) &&
               v_within(5) && v_within(6);
    }
}

template <Profile::JerkPattern pattern, Profile::LimitCase limit>
bool Profile::check_velocity_control(double jf, double aMax, double aMin) {
    if (!sum_phase_times() || !has_minimum_phases<limit>() || t_sum[6] > longest_duration) {
        return false;
    }
    set_jerks<pattern>(jf);

    direction = aMax > 0 ? Direction::Up : Direction::Down;
    const double aUpp = widened_upper(aMax > 0 ? aMax : aMin);
    const double aLow = widened_lower(aMax > 0 ? aMin : aMax);

    for (int k = 0; k < 7; ++k) {
        const double tau = t[k];
        a[k + 1] = j[k] * tau + a[k];
        v[k + 1] = (j[k] * tau * 0.5 + a[k]) * tau + v[k];
        p[k + 1] = ((j[k] * tau / 6 + a[k] * 0.5) * tau + v[k]) * tau + p[k];
    }

    limit_case = limit;
    jerk_pattern = pattern;

    return std::abs(v[7] - vf) < velocity_precision && std::abs(a[7] - af) < acceleration_precision &&
           a[1] >= aLow && a[1] <= aUpp && a[3] >= aLow && a[3] <= aUpp && a[5] >= aLow && a[5] <= aUpp;
}

}  // namespace velkor::tervak
