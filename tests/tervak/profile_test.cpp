/*
 * Exercises the check that accepts or rejects a seven-phase motion, the forming of blocked
 * duration ranges from several candidate motions, and the brake that brings a start state back
 * within its limits. A check works in place: a test fills the phase times, the start state p[0],
 * v[0], a[0] and the target pf, vf, af first, and reads the integrated states and t_sum
 * afterwards. A brake also takes two steps: computing its trajectory, then advancing p, v and a
 * through it. Besides hand-computed cases, one helper drives random candidates through two modes
 * of the check and compares their decisions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "velkor/tervak/block.hpp"
#include "velkor/tervak/brake_profile.hpp"
#include "velkor/tervak/profile.hpp"

namespace velkor::tervak {
namespace {

using JP = Profile::JerkPattern;
using LC = Profile::LimitCase;

// A rest-to-rest profile with jerk 1: [1, 0, 2, 0, 0, 0, 1] covers pd = 1 in 4 s.
Profile rest_to_rest() {
    Profile p;
    // Jerk acts up for 1 s, down for 2 s and up for 1 s; the zero entries are phases that take no
    // time.
    p.t = {1, 0, 2, 0, 0, 0, 1};
    p.pf = 1.0;
    return p;
}

TEST(ProfileCheck, AcceptsAProfileThatReachesItsTarget) {
    Profile p = rest_to_rest();
    // With jerk 0.5 the velocity peaks at 0.5 after 2 s, and by symmetry the 4 s cover a distance
    // of 1, which is pf. The extra parentheses keep the comma between the template arguments from
    // splitting the macro argument.
    ASSERT_TRUE((p.check<JP::UpDownDownUp, LC::None>(0.5, 1, -1, 1, -1)));
    EXPECT_DOUBLE_EQ(p.t_sum[6], 4.0);
    EXPECT_NEAR(p.p[7], 1.0, 1e-15);
    EXPECT_EQ(p.direction, Profile::Direction::Up);
    EXPECT_EQ(p.limit_case, LC::None);
}

TEST(ProfileCheck, RejectsMissedTargetsByTolerance) {
    struct Case {
        double dp, dv, da;
        bool passes;
    };
    // The offsets bracket the tolerances: position passes at 5e-9 and fails at 2e-8, acceleration
    // passes at 5e-11 and fails at 5e-10. One component out of tolerance is enough to reject.
    for (Case c : {Case{5e-9, 0, 0, true}, Case{2e-8, 0, 0, false}, Case{0, 2e-8, 0, false},
                   Case{0, 0, 5e-10, false}, Case{0, 0, 5e-11, true}}) {
        Profile p = rest_to_rest();
        p.pf += c.dp;
        p.vf += c.dv;
        p.af += c.da;
        EXPECT_EQ((p.check<JP::UpDownDownUp, LC::None>(0.5, 1, -1, 1, -1)), c.passes)
            << c.dp << " " << c.dv << " " << c.da;
    }
}

TEST(ProfileCheck, PhaseTimeRules) {
    Profile p = rest_to_rest();
    p.t[1] = -1e-6;
    EXPECT_FALSE((p.check<JP::UpDownDownUp, LC::None>(0.5, 1, -1, 1, -1)));

    Profile too_long = rest_to_rest();
    too_long.t = {1e12, 0, 1e12, 0, 0, 0, 0};
    EXPECT_FALSE((too_long.check<JP::UpDownDownUp, LC::None>(0.5, 1, -1, 1, -1)));

    // Ordered comparisons with NaN are false, so a test such as t < 0 does not catch it; the check
    // still has to end in a rejection.
    Profile nan = rest_to_rest();
    nan.t[2] = std::nan("");
    EXPECT_FALSE((nan.check<JP::UpDownDownUp, LC::None>(0.5, 1, -1, 1, -1)));
}

TEST(ProfileCheck, CruiseCasesNeedACruisePhase) {
    // Accelerate to 1 in 2 s (jerk 1, a peak 1), cruise t3, decelerate.
    for (double t3 : {1e-16, 3e-16, 1.0}) {
        Profile p;
        p.t = {1, 0, 1, t3, 1, 0, 1};
        // Each ramp covers 1 and the cruise at velocity 1 adds t3, so the target is met for all
        // three durations. The rejection at 1e-16 therefore comes from the cruise being too short,
        // not from a missed position.
        p.pf = 2.0 + t3;
        const bool passed = p.check<JP::UpDownDownUp, LC::Vel>(1, 1, -1, 1, -1);
        EXPECT_EQ(passed, t3 >= 2.220446049250313e-16) << t3;
    }
}

TEST(ProfileCheck, VelocityLimitToleranceAndMirroredCall) {
    // Cruise exactly at 1: passes; with the limit at 1 - 2e-12 it fails.
    Profile p;
    p.t = {1, 0, 1, 1, 1, 0, 1};
    p.pf = 3.0;
    EXPECT_TRUE((p.check<JP::UpDownDownUp, LC::Vel>(1, 1, -1, 1, -1)));
    EXPECT_TRUE((p.check<JP::UpDownDownUp, LC::Vel>(1, 1 - 5e-13, -1, 1, -1)));
    EXPECT_FALSE((p.check<JP::UpDownDownUp, LC::Vel>(1, 1 - 2e-12, -1, 1, -1)));

    // The mirrored motion checked with the Down parameter order.
    Profile q;
    // Phase times stay positive in a mirrored motion; jerk, target and limits change sign. The
    // first velocity limit is then the one in the direction of travel, so cruising at -1 passes
    // with -1 and fails with -0.9.
    q.t = {1, 0, 1, 1, 1, 0, 1};
    q.pf = -3.0;
    EXPECT_TRUE((q.check<JP::UpDownDownUp, LC::Vel>(-1, -1, 1, -1, 1)));
    EXPECT_EQ(q.direction, Profile::Direction::Down);
    EXPECT_FALSE((q.check<JP::UpDownDownUp, LC::Vel>(-1, -0.9, 1, -1, 1)));
}

// The peak comes after 0.5 s: 0.9 + 0.5 * 0.5 - 0.5 * 0.25 = 1.025. Both ends of the phase have
// velocity 0.9, so looking at the phase boundaries alone would miss that the limit of 1 is
// exceeded.
TEST(ProfileCheck, VelocityExtremumInsideAPhaseIsChecked) {
    // From v0 = 0.9 with a0 = 0.5 under jerk -1 the velocity peaks at 1.025.
    Profile p;
    p.v[0] = 0.9;
    p.a[0] = 0.5;
    p.t = {1, 0, 0, 0, 0, 0, 0};
    p.pf = 0.9 + 0.25 - 1.0 / 6;
    p.vf = 0.9;
    p.af = -0.5;
    EXPECT_FALSE((p.check<JP::UpDownDownUp, LC::None>(-1, 1, -1, 1, -1)));
    EXPECT_TRUE((p.check<JP::UpDownDownUp, LC::None>(-1, 1.1, -1, 1, -1)));
}

// Runs the full and the early-rejecting check on copies of one candidate and
// counts the decisions; the two must agree on every candidate.
template <JP pattern, LC limit, bool set_limits>
void compare_early_rejection(std::mt19937& rng, int& accepted, int& rejected) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Mixes ordinary durations below 2 s, three quarters of the draws, with the borderline ones:
    // exactly empty, negative by rounding, clearly negative, and a barely positive length that a
    // cruise phase may still have.
    const auto phase_time = [&]() {
        const double r = unit(rng);
        if (r < 0.15) {
            return 0.0;
        }
        if (r < 0.2) {
            return -1e-13;  // empty by rounding
        }
        if (r < 0.23) {
            return -1e-6;
        }
        if (r < 0.25) {
            return 3e-16;
        }
        return 2 * unit(rng);
    };
    for (int trial = 0; trial < 4000; ++trial) {
        Profile candidate;
        const double jf = (unit(rng) < 0.5 ? -1 : 1) * (0.5 + 4 * unit(rng));
        for (double& tk : candidate.t) {
            tk = phase_time();
        }
        // Since 97 leaves remainder 6 when divided by 7, successive hits move through all seven
        // phases. A NaN placed in phase 2 can be overwritten by the plateau adjustment below.
        if (trial % 97 == 0) {
            candidate.t[trial % 7] = std::nan("");
        }
        candidate.p[0] = 2 * unit(rng) - 1;
        candidate.v[0] = 2 * unit(rng) - 1;
        candidate.a[0] = 2 * unit(rng) - 1;
        constexpr bool plateau_at_zero = limit == LC::Acc0Acc1Vel || limit == LC::Acc1Vel || limit == LC::Acc0Vel ||
                                         limit == LC::Vel || limit == LC::Acc0Acc1;
        if (plateau_at_zero && unit(rng) < 0.8) {
            // Phase 2 ends at zero acceleration, where these cases pin it.
            candidate.t[2] = std::max(0.0, candidate.t[0] + candidate.a[0] / jf);
        }

        // The limits in the order of the motion: mirrored for half of the
        // candidates (the check then sees the lower limits first).
        const bool down = unit(rng) < 0.5;
        // The limits are taken by value, so the swap stays inside one call and the callers keep
        // upper and lower in their usual order. The profile is taken by reference because the
        // check writes its states into it.
        const auto run = [&](Profile& profile, bool early, double vMax, double vMin, double aMax, double aMin) {
            if (down) {
                std::swap(vMax, vMin);
                std::swap(aMax, aMin);
            }
            return early ? profile.check<pattern, limit, set_limits, true>(jf, vMax, vMin, aMax, aMin)
                         : profile.check<pattern, limit, set_limits>(jf, vMax, vMin, aMax, aMin);
        };

        // Integrate once without velocity limits to learn the reachable
        // target and the range of the state (pinned accelerations included),
        // then place the limits and the target so that each condition is met
        // narrowly or missed narrowly.
        double aMax = 0.5 + 2 * unit(rng);
        double aMin = -0.5 - 2 * unit(rng);
        Profile probe = candidate;
        // The decision is ignored, since the target is not set yet; what counts are the states
        // left in probe.
        run(probe, false, 1e9, -1e9, aMax, aMin);
        double v_top = -1e9;
        double v_bottom = 1e9;
        double a_top = -1e9;
        double a_bottom = 1e9;
        // Eight boundary states enclose seven phases. The running value is the first argument of
        // std::max and std::min, so a NaN state leaves it unchanged.
        for (int k = 0; k < 8; ++k) {
            v_top = std::max(v_top, probe.v[k]);
            v_bottom = std::min(v_bottom, probe.v[k]);
            a_top = std::max(a_top, probe.a[k]);
            a_bottom = std::min(a_bottom, probe.a[k]);
            // Where the acceleration changes sign, the velocity has an extremum inside the phase,
            // at v - a * a / (2 * j): v = 0.9, a = 0.5 and j = -1 give 1.025. The test k < 7 must
            // come first, as it guards the access to k + 1.
            if (k < 7 && probe.a[k] * probe.a[k + 1] < 0) {
                const double extremum = probe.v[k] - probe.a[k] * probe.a[k] / (2 * probe.j[k]);
                v_top = std::max(v_top, extremum);
                v_bottom = std::min(v_bottom, extremum);
            }
        }
        // Moves a limit by up to 0.05, outwards in 70 percent of the draws so that the motion
        // fits, and inwards otherwise so that it is narrowly violated. The direction is 1 for an
        // upper and -1 for a lower limit.
        const auto beyond = [&](double x, double direction) {
            const double r = unit(rng);
            return x + direction * (r < 0.7 ? 0.05 * unit(rng) : -0.05 * unit(rng));
        };
        const double vMax = beyond(v_top, 1);
        const double vMin = beyond(v_bottom, -1);
        if (!set_limits) {  // pinned accelerations keep the limits they were integrated with
            aMax = beyond(a_top, 1);
            aMin = beyond(a_bottom, -1);
        }
        // Keeps the reached value in 80 percent of the draws; the rest are split between half a
        // tolerance off, which should still pass, and three tolerances off, which should not.
        const auto target = [&](double x, double precision) {
            const double r = unit(rng);
            return r < 0.8 ? x : x + (r < 0.9 ? 0.5 : 3.0) * precision;
        };
        candidate.pf = target(probe.p[7], Profile::position_precision);
        candidate.vf = target(probe.v[7], Profile::velocity_precision);
        candidate.af = target(probe.a[7], Profile::acceleration_precision);

        // Each mode gets its own copy, because a check changes the profile it runs on.
        Profile full = candidate;
        Profile early = candidate;
        const bool full_decision = run(full, false, vMax, vMin, aMax, aMin);
        const bool early_decision = run(early, true, vMax, vMin, aMax, aMin);
        // A failed assertion leaves this helper but not the calling test, so the remaining limit
        // cases still run.
        ASSERT_EQ(full_decision, early_decision)
            << "limit case " << static_cast<int>(limit) << " set_limits " << set_limits << " trial " << trial;
        if (early_decision) {
            // An accepted profile is complete either way.
            EXPECT_EQ(full.p, early.p);
            EXPECT_EQ(full.v, early.v);
            EXPECT_EQ(full.a, early.a);
            EXPECT_EQ(full.t_sum, early.t_sum);
            EXPECT_EQ(full.limit_case, early.limit_case);
            ++accepted;
        } else {
            // The states of a rejected profile are not compared, since the early check may stop
            // before filling them all.
            ++rejected;
        }
    }
}

TEST(ProfileCheck, EarlyRejectionDecidesAsTheFullCheck) {
    // One generator runs through all twelve calls, 48000 candidates in total, so adding or
    // reordering a call changes the candidates of those after it.
    std::mt19937 rng(20261214);
    int accepted = 0;
    int rejected = 0;
    compare_early_rejection<JP::UpDownDownUp, LC::Acc0Acc1Vel, false>(rng, accepted, rejected);
    compare_early_rejection<JP::UpDownDownUp, LC::Acc1Vel, false>(rng, accepted, rejected);
    compare_early_rejection<JP::UpDownDownUp, LC::Acc0Vel, false>(rng, accepted, rejected);
    compare_early_rejection<JP::UpDownDownUp, LC::Vel, false>(rng, accepted, rejected);
    compare_early_rejection<JP::UpDownDownUp, LC::Acc0Acc1, false>(rng, accepted, rejected);
    compare_early_rejection<JP::UpDownDownUp, LC::Acc0Acc1, true>(rng, accepted, rejected);
    compare_early_rejection<JP::UpDownDownUp, LC::Acc0, false>(rng, accepted, rejected);
    compare_early_rejection<JP::UpDownDownUp, LC::Acc1, false>(rng, accepted, rejected);
    compare_early_rejection<JP::UpDownDownUp, LC::Acc1, true>(rng, accepted, rejected);
    compare_early_rejection<JP::UpDownDownUp, LC::None, false>(rng, accepted, rejected);
    compare_early_rejection<JP::UpDownUpDown, LC::None, false>(rng, accepted, rejected);
    compare_early_rejection<JP::UpDownUpDown, LC::Acc0Acc1Vel, false>(rng, accepted, rejected);
    // Both decisions occur often enough for the comparison to mean something.
    EXPECT_GT(accepted, 2000);
    EXPECT_GT(rejected, 10000);
}

TEST(Block, BlockedDurations) {
    Block block;
    block.t_min = 1;
    // The interval is open: its ends 2 and 3 are reachable, as is t_min itself, while anything
    // below t_min is blocked.
    block.a = Block::Interval{2, 3, Profile{}};
    for (auto [t, blocked] : {std::pair{0.9, true}, {1.0, false}, {2.0, false}, {2.5, true}, {3.0, false}}) {
        EXPECT_EQ(block.is_blocked(t), blocked) << t;
    }
}

// Sets just the total duration and direction, enough for forming a block; the phase times are not
// filled to match.
Profile with_duration(double t, Profile::Direction direction = Profile::Direction::Up) {
    Profile p;
    p.t_sum[6] = t;
    p.direction = direction;
    return p;
}

TEST(BlockFormation, CondensesProfilesIntoIntervals) {
    Block block;
    Profile one[] = {with_duration(2)};
    // The brake counts towards the duration: 0.5 + 2 = 2.5.
    one[0].brake.duration = 0.5;
    ASSERT_TRUE(form_block(block, one, 1));
    EXPECT_DOUBLE_EQ(block.t_min, 2.5);
    EXPECT_FALSE(block.a);

    // Adding 1e-16 to 2 rounds back to 2, so the two durations are equal and leave no gap to
    // block.
    Profile twins[] = {with_duration(2), with_duration(2 + 1e-16)};
    ASSERT_TRUE(form_block(block, twins, 2));
    EXPECT_FALSE(block.a);

    // The input need not be sorted. The shortest duration becomes t_min, the other two bound the
    // blocked range, and the interval carries the profile of its right end.
    Profile three[] = {with_duration(2), with_duration(1), with_duration(3)};
    ASSERT_TRUE(form_block(block, three, 3));
    EXPECT_DOUBLE_EQ(block.t_min, 1);
    ASSERT_TRUE(block.a);
    EXPECT_DOUBLE_EQ(block.a->left, 2);
    EXPECT_DOUBLE_EQ(block.a->right, 3);
    EXPECT_DOUBLE_EQ(block.a->profile.t_sum[6], 3);
    EXPECT_FALSE(block.b);

    // The first two differ by rounding and in direction; they count as one, which leaves 1, 2 and
    // 3 as in the case before.
    Profile four[] = {with_duration(1), with_duration(1 + 1e-15, Profile::Direction::Down), with_duration(2),
                      with_duration(3)};
    ASSERT_TRUE(form_block(block, four, 4));
    EXPECT_DOUBLE_EQ(block.a->left, 2);
    EXPECT_DOUBLE_EQ(block.a->right, 3);

    // With four distinct durations, one would remain without a partner after t_min is taken, so no
    // block is formed.
    Profile four_distinct[] = {with_duration(1), with_duration(2), with_duration(3), with_duration(4)};
    EXPECT_FALSE(form_block(block, four_distinct, 4));

    // With the third profile going Down, the pairs are nested: 2 with 5 and 3 with 4, so b lies
    // inside a.
    Profile five[] = {with_duration(1), with_duration(2), with_duration(3, Profile::Direction::Down),
                      with_duration(4), with_duration(5)};
    ASSERT_TRUE(form_block(block, five, 5));
    ASSERT_TRUE(block.a && block.b);
    EXPECT_DOUBLE_EQ(block.a->left, 2);
    EXPECT_DOUBLE_EQ(block.a->right, 5);
    EXPECT_DOUBLE_EQ(block.b->left, 3);
    EXPECT_DOUBLE_EQ(block.b->right, 4);

    // Counts of 0 and 6 are refused, and a refusal must leave the block as it was.
    Block untouched;
    untouched.t_min = 7;
    Profile six[6];
    EXPECT_FALSE(form_block(untouched, six, 0));
    EXPECT_FALSE(form_block(untouched, six, 6));
    EXPECT_DOUBLE_EQ(untouched.t_min, 7);
}

TEST(Brake, NoBrakeInsideTheLimits) {
    BrakeProfile brake;
    brake.get_position_brake_trajectory(0.5, 0.0, 1, -1, 1, -1, 1);
    double p = 0, v = 0.5, a = 0;
    brake.advance_past_brake(p, v, a);
    EXPECT_EQ(brake.duration, 0.0);
    EXPECT_EQ(v, 0.5);
}

TEST(Brake, AccelerationBeyondItsLimitEndsInsideIt) {
    for (double sign : {1.0, -1.0}) {
        for (double jerk : {10.0, 1000.0}) {
            BrakeProfile brake;
            // Going from 2 to 1 takes 1 / jerk seconds, against the sign of the acceleration. The
            // velocity limits of 100 are far away, so the acceleration alone calls for the brake.
            brake.get_position_brake_trajectory(0.0, 2 * sign, 100, -100, 1, -1, jerk);
            double p = 0, v = 0, a = 2 * sign;
            brake.advance_past_brake(p, v, a);
            EXPECT_NEAR(brake.duration, 1 / jerk, 1e-12);
            EXPECT_EQ(brake.j[0], -sign * jerk);
            // This bound has no tolerance: rounding must not leave the acceleration outside its
            // limit.
            EXPECT_LE(std::abs(a), 1.0);
            EXPECT_NEAR(std::abs(a), 1.0, 1e-10);
        }
    }
}

TEST(Brake, VelocityAboveItsLimitIsBroughtBack) {
    BrakeProfile brake;
    // Ramping to -1 takes 1 s and lowers the velocity to 2.5, so about 1.5 s of constant
    // deceleration are needed to get down to 1.
    brake.get_position_brake_trajectory(3.0, 0.0, 1, -1, 1, -1, 1);
    double p = 0, v = 3.0, a = 0;
    brake.advance_past_brake(p, v, a);
    EXPECT_EQ(brake.j[0], -1.0);
    EXPECT_GT(brake.t[1], 0.0);  // a constant deceleration phase at the limit
    EXPECT_NEAR(a, -1.0, 1e-12);
    EXPECT_LE(v, 1.0 + 1e-9);
    // Returning the acceleration to zero with jerk 1 costs another a * a / 2 of velocity, here
    // 0.5; that must not undershoot the lower limit.
    EXPECT_GE(v - a * a / 2, -1.0);
}

TEST(Brake, VelocityControlLengthensTheBrake) {
    BrakeProfile brake;
    brake.get_velocity_brake_trajectory(2, 1, -1, 10);
    double p = 0, v = 0, a = 2;
    brake.advance_past_brake(p, v, a);
    // The exact time is (2 - 1) / 10 = 0.1 s. The extra 2.2e-14 s at jerk 10 puts the final
    // acceleration about 2.2e-13 below 1, hence the strict comparison that follows.
    EXPECT_NEAR(brake.duration, 0.1 + 2.2e-14, 1e-16);
    EXPECT_LT(a, 1.0);
}

}  // namespace
}  // namespace velkor::tervak
