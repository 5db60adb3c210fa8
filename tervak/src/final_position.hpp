#pragma once

#include <algorithm>
#include <array>
#include <cmath>

#include "polish_root.hpp"
#include "velkor/tervak/profile.hpp"

namespace velkor::tervak {

// Final position of the profile's start state through its seven phase times
// with the jerks of `pattern` (jerk j in the first phase). With `cruise` the
// acceleration after phase 2 is exactly zero, as the profile check takes it
// for the cases with a cruise phase: over thousands of seconds a rounding
// residue of 1e-15 there would move the final position by 1e-8.
inline double final_position(Profile const& profile, Profile::JerkPattern pattern, double j, bool cruise) {
    const std::array<double, 7> jerks = pattern == Profile::JerkPattern::UpDownDownUp
                                            ? std::array<double, 7>{j, 0, -j, 0, -j, 0, j}
                                            : std::array<double, 7>{j, 0, -j, 0, j, 0, -j};
    double a = profile.a[0];
    double v = profile.v[0];
    double p = profile.p[0];
    for (int k = 0; k < 7; ++k) {
        const double tau = profile.t[k];
        p = ((jerks[k] * tau / 6 + a * 0.5) * tau + v) * tau + p;
        v = (jerks[k] * tau * 0.5 + a) * tau + v;
        a = cruise && k == 2 ? 0.0 : jerks[k] * tau + a;
    }
    return p;
}

// Polishes the free phase time x of a rejected candidate on `miss`, the miss
// of its integrated final position for a given phase time (which sets the
// candidate's phase times for it), with the slope from a difference. Where
// two roots of a case's quartic nearly coincide, the quartic gives them only
// to a few digits and one Newton step on it falls short; over long plateaus
// at a small acceleration limit that miss is far beyond the target tolerance.
template <typename Miss>
inline bool polish_on_final_position(double& x, Miss const& miss) {
    auto const slope = [&](double y) {
        const double dy = 1e-7 * std::max(1.0, std::abs(y));
        return (miss(y) - miss(y + dy)) / dy;
    };
    return polish_root(x, miss, slope);
}

}  // namespace velkor::tervak
