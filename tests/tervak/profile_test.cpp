#include <gtest/gtest.h>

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
    p.t = {1, 0, 2, 0, 0, 0, 1};
    p.pf = 1.0;
    return p;
}

TEST(ProfileCheck, AcceptsAProfileThatReachesItsTarget) {
    Profile p = rest_to_rest();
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

    Profile nan = rest_to_rest();
    nan.t[2] = std::nan("");
    EXPECT_FALSE((nan.check<JP::UpDownDownUp, LC::None>(0.5, 1, -1, 1, -1)));
}

TEST(ProfileCheck, CruiseCasesNeedACruisePhase) {
    // Accelerate to 1 in 2 s (jerk 1, a peak 1), cruise t3, decelerate.
    for (double t3 : {1e-16, 3e-16, 1.0}) {
        Profile p;
        p.t = {1, 0, 1, t3, 1, 0, 1};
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
    q.t = {1, 0, 1, 1, 1, 0, 1};
    q.pf = -3.0;
    EXPECT_TRUE((q.check<JP::UpDownDownUp, LC::Vel>(-1, -1, 1, -1, 1)));
    EXPECT_EQ(q.direction, Profile::Direction::Down);
    EXPECT_FALSE((q.check<JP::UpDownDownUp, LC::Vel>(-1, -0.9, 1, -1, 1)));
}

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

TEST(Block, BlockedDurations) {
    Block block;
    block.t_min = 1;
    block.a = Block::Interval{2, 3, Profile{}};
    for (auto [t, blocked] : {std::pair{0.9, true}, {1.0, false}, {2.0, false}, {2.5, true}, {3.0, false}}) {
        EXPECT_EQ(block.is_blocked(t), blocked) << t;
    }
}

Profile with_duration(double t, Profile::Direction direction = Profile::Direction::Up) {
    Profile p;
    p.t_sum[6] = t;
    p.direction = direction;
    return p;
}

TEST(BlockFormation, CondensesProfilesIntoIntervals) {
    Block block;
    Profile one[] = {with_duration(2)};
    one[0].brake.duration = 0.5;
    ASSERT_TRUE(form_block(block, one, 1));
    EXPECT_DOUBLE_EQ(block.t_min, 2.5);
    EXPECT_FALSE(block.a);

    Profile twins[] = {with_duration(2), with_duration(2 + 1e-16)};
    ASSERT_TRUE(form_block(block, twins, 2));
    EXPECT_FALSE(block.a);

    Profile three[] = {with_duration(2), with_duration(1), with_duration(3)};
    ASSERT_TRUE(form_block(block, three, 3));
    EXPECT_DOUBLE_EQ(block.t_min, 1);
    ASSERT_TRUE(block.a);
    EXPECT_DOUBLE_EQ(block.a->left, 2);
    EXPECT_DOUBLE_EQ(block.a->right, 3);
    EXPECT_DOUBLE_EQ(block.a->profile.t_sum[6], 3);
    EXPECT_FALSE(block.b);

    Profile four[] = {with_duration(1), with_duration(1 + 1e-15, Profile::Direction::Down), with_duration(2),
                      with_duration(3)};
    ASSERT_TRUE(form_block(block, four, 4));
    EXPECT_DOUBLE_EQ(block.a->left, 2);
    EXPECT_DOUBLE_EQ(block.a->right, 3);

    Profile four_distinct[] = {with_duration(1), with_duration(2), with_duration(3), with_duration(4)};
    EXPECT_FALSE(form_block(block, four_distinct, 4));

    Profile five[] = {with_duration(1), with_duration(2), with_duration(3, Profile::Direction::Down),
                      with_duration(4), with_duration(5)};
    ASSERT_TRUE(form_block(block, five, 5));
    ASSERT_TRUE(block.a && block.b);
    EXPECT_DOUBLE_EQ(block.a->left, 2);
    EXPECT_DOUBLE_EQ(block.a->right, 5);
    EXPECT_DOUBLE_EQ(block.b->left, 3);
    EXPECT_DOUBLE_EQ(block.b->right, 4);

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
            brake.get_position_brake_trajectory(0.0, 2 * sign, 100, -100, 1, -1, jerk);
            double p = 0, v = 0, a = 2 * sign;
            brake.advance_past_brake(p, v, a);
            EXPECT_NEAR(brake.duration, 1 / jerk, 1e-12);
            EXPECT_EQ(brake.j[0], -sign * jerk);
            EXPECT_LE(std::abs(a), 1.0);
            EXPECT_NEAR(std::abs(a), 1.0, 1e-10);
        }
    }
}

TEST(Brake, VelocityAboveItsLimitIsBroughtBack) {
    BrakeProfile brake;
    brake.get_position_brake_trajectory(3.0, 0.0, 1, -1, 1, -1, 1);
    double p = 0, v = 3.0, a = 0;
    brake.advance_past_brake(p, v, a);
    EXPECT_EQ(brake.j[0], -1.0);
    EXPECT_GT(brake.t[1], 0.0);  // a constant deceleration phase at the limit
    EXPECT_NEAR(a, -1.0, 1e-12);
    EXPECT_LE(v, 1.0 + 1e-9);
    EXPECT_GE(v - a * a / 2, -1.0);
}

TEST(Brake, VelocityControlLengthensTheBrake) {
    BrakeProfile brake;
    brake.get_velocity_brake_trajectory(2, 1, -1, 10);
    double p = 0, v = 0, a = 2;
    brake.advance_past_brake(p, v, a);
    EXPECT_NEAR(brake.duration, 0.1 + 2.2e-14, 1e-16);
    EXPECT_LT(a, 1.0);
}

}  // namespace
}  // namespace velkor::tervak
