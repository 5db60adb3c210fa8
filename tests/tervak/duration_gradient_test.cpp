// Duration gradients against finite differences of the minimum duration.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "velkor/tervak/position_step1.hpp"
#include "velkor/tervak/position_step3.hpp"

namespace velkor::tervak {
namespace {

// One motion of a single DOF. The tests below pass these fields one by one to the solvers, in this
// order.
struct Section {
    double p0, v0, a0, pf, vf, af, vMax, vMin, aMax, aMin, jMax;
};

// Solves for the shortest profile and copies it out of the block. When no profile is found, result
// is left untouched and must not be read.
bool minimum_profile(Section const& s, Profile& result) {
    Profile input;
    input.p[0] = s.p0;
    input.v[0] = s.v0;
    input.a[0] = s.a0;
    input.pf = s.pf;
    input.vf = s.vf;
    input.af = s.af;
    Block block;
    PositionStep1 step(s.p0, s.v0, s.a0, s.pf, s.vf, s.af, s.vMax, s.vMin, s.aMax, s.aMin, s.jMax);
    if (!step.get_profile(input, block)) {
        return false;
    }
    result = block.p_min;
    return true;
}

TEST(DurationGradient, MatchesFiniteDifferences) {
    // The fixed seed repeats the same sections on each run, so a reported mismatch can be
    // reproduced.
    std::mt19937_64 rng(17);
    auto U = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    std::map<int, int> compared;
    int mismatches = 0;
    for (int k = 0; k < 4000; ++k) {
        Section s{};
        s.vMax = U(0.5, 3);
        s.vMin = -U(0.5, 3);
        s.aMax = U(0.5, 5);
        s.aMin = -U(0.5, 5);
        s.jMax = U(1, 30);
        s.p0 = U(-3, 3);
        s.pf = U(-3, 3);
        // Boundary states well inside the limits, as at intermediate positions.
        s.v0 = U(0.5 * s.vMin, 0.5 * s.vMax);
        s.vf = U(0.5 * s.vMin, 0.5 * s.vMax);
        s.a0 = U(0.3 * s.aMin, 0.3 * s.aMax);
        s.af = U(0.3 * s.aMin, 0.3 * s.aMax);
        // Every fourth section starts from rest, which random draws would practically never
        // produce.
        if (k % 4 == 0) {
            s.v0 = s.a0 = 0;
        }
        Profile base;
        if (!minimum_profile(s, base)) {
            continue;
        }
        const DurationGradient g =
            PositionStep3(s.p0, s.v0, s.a0, s.pf, s.vf, s.af, s.vMax, s.vMin, s.aMax, s.aMin, s.jMax).get_gradient(base);
        const double analytic[4] = {g.d_v0, g.d_vf, g.d_a0, g.d_af};
        // Must stay in the same order as analytic, since the index f selects both the derivative
        // and the field to shift.
        double Section::*fields[4] = {&Section::v0, &Section::vf, &Section::a0, &Section::af};
        for (int f = 0; f < 4; ++f) {
            const double h = 1e-6;
            Section plus = s, minus = s;
            plus.*fields[f] += h;
            minus.*fields[f] -= h;
            Profile p_plus, p_minus;
            // Skips only this derivative; the other boundary values of the section are still
            // compared.
            if (!minimum_profile(plus, p_plus) || !minimum_profile(minus, p_minus)) {
                continue;
            }
            // Compare only where the profile keeps its limit case and direction.
            if (p_plus.limit_case != base.limit_case || p_minus.limit_case != base.limit_case ||
                p_plus.direction != base.direction || p_minus.direction != base.direction ||
                p_plus.jerk_pattern != base.jerk_pattern || p_minus.jerk_pattern != base.jerk_pattern) {
                continue;
            }
            // Central difference: the minimum duration is solved again with one boundary value
            // shifted by h to either side and all others held.
            const double numeric = (p_plus.t_sum[6] - p_minus.t_sum[6]) / (2 * h);
            // Relative for large derivatives and absolute near zero: a numeric value of 9 allows a
            // difference of 1e-3, a value of 0 allows 1e-4.
            if (std::abs(numeric - analytic[f]) > 1e-4 * (1 + std::abs(numeric))) {
                ++mismatches;
                ADD_FAILURE() << "limit case " << static_cast<int>(base.limit_case) << " derivative " << f
                              << ": analytic " << analytic[f] << ", numeric " << numeric;
                // Gives up after the eleventh mismatch, which also skips the coverage check at the
                // end.
                if (mismatches > 10) {
                    return;
                }
            }
            // Counts each comparison made, whether it matched or not.
            ++compared[static_cast<int>(base.limit_case)];
        }
    }
    // Every limit case of the minimum-duration search took part.
    for (int limit_case : {0, 1, 2, 3, 4, 5, 6, 7}) {
        // A limit case that never came up reads as 0 from the map and fails here, so the skips
        // above cannot quietly empty the test.
        EXPECT_GT(compared[limit_case], 0) << "limit case " << limit_case;
    }
}

TEST(DurationGradient, UnknownLimitCaseGivesZeroDerivatives) {
    Profile profile;
    // Lies outside the cases 0 to 7 covered above, so no derivative formula applies to it.
    profile.limit_case = static_cast<Profile::LimitCase>(9);
    const DurationGradient g = PositionStep3(0, 0, 0, 1, 0, 0, 1, -1, 1, -1, 1).get_gradient(profile);
    EXPECT_EQ(g.d_v0, 0.0);
    EXPECT_EQ(g.d_af, 0.0);
    // Scales of 1 leave the boundary values as they are.
    EXPECT_EQ(g.start_scale, 1.0);
    EXPECT_EQ(g.end_scale, 1.0);
}

}  // namespace
}  // namespace velkor::tervak
