/*
 * Runs the motion calculator on small inputs and compares status, duration and phase data with
 * values that can be worked out by hand. Cases start from unit limits and change the few fields
 * they are about. The helper run builds a new Calculator, calculates, and passes a successful
 * result to a separate trajectory checker, so a case can pass its own expectations and still fail
 * on a reported fault. Cases that keep their calculator, expect a failure or need other checker
 * settings call Calculator directly. The rule table at the end only asks Tervak whether an input
 * is valid and calculates nothing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "trajectory_checker.hpp"
#include "velkor/tervak/tervak.hpp"

namespace velkor::tervak {
namespace {

// Sets only the three upper limits. Every other field keeps what the InputParameter constructor
// gives it, so each test spells out just the fields it depends on.
InputParameter unit_input(std::size_t dofs) {
    InputParameter input(dofs);
    for (std::size_t i = 0; i < dofs; ++i) {
        input.max_velocity[i] = 1;
        input.max_acceleration[i] = 1;
        input.max_jerk[i] = 1;
    }
    return input;
}

// A failed status skips the checker and is returned as it is, which leaves it to the caller to
// assert Success before reading the trajectory.
int run(InputParameter const& input, Trajectory& trajectory, double delta_time = 0.01) {
    Calculator calculator(input.degrees_of_freedom);
    // Replaces the caller's object, so tests may pass a default-constructed Trajectory or reuse
    // one from an earlier call without carrying over old profiles.
    trajectory = Trajectory(input.degrees_of_freedom);
    const int status = calculator.calculate(input, trajectory, delta_time);
    if (status == Success) {
        const auto faults = testing::check_trajectory(input, trajectory, delta_time);
        // The streamed message is evaluated only when the expectation fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE(faults.empty()) << faults.front() << "\n" << testing::describe(input);
    }
    return status;
}

TEST(Calculator, RestToRestMatchesTheSymmetricProfile) {
    // pd = 1 with unit limits: a jerk-limited rest-to-rest move that reaches
    // neither the acceleration nor the velocity limit takes 4 * cbrt(1/2) s.
    InputParameter input = unit_input(1);
    // Four equal phases of length t at jerk 1 cover 2 * t^3. For a distance of 1, t = cbrt(0.5) =
    // 0.794, the acceleration peaks at 0.794 and the velocity at t^2 = 0.63, both below 1, and the
    // total is 3.175 s.
    input.target_position[0] = 1;
    Trajectory trajectory;
    ASSERT_EQ(run(input, trajectory), Success);
    EXPECT_NEAR(trajectory.duration, 4 * std::cbrt(0.5), 1e-9);

    // A long distance cruises at the velocity limit: 3 s to reach it and
    // back, plus the cruise of (10 - 2) / 1.
    input.target_position[0] = 10;
    ASSERT_EQ(run(input, trajectory), Success);
    // Each velocity ramp is 1 s of rising and 1 s of falling acceleration and covers a distance of
    // 1. Both ramps give 4 s and a distance of 2, and the remaining 8 at velocity 1 give the other
    // 8 s.
    EXPECT_NEAR(trajectory.duration, 4 + 8, 1e-9);
}

TEST(Calculator, AlreadyAtTargetTakesNoTime) {
    InputParameter input = unit_input(3);
    input.current_position = {0.5, -1, 2};
    input.target_position = input.current_position;
    Trajectory trajectory;
    ASSERT_EQ(run(input, trajectory), Success);
    // Compared exactly: a tiny remainder left by rounding would count as a failure.
    EXPECT_EQ(trajectory.duration, 0.0);
}

TEST(Calculator, SynchronisedDofsEndTogether) {
    InputParameter input = unit_input(3);
    input.target_position = {1, 5, -2};
    for (auto sync : {Synchronization::Time, Synchronization::Phase, Synchronization::TimeIfNecessary}) {
        input.synchronization = sync;
        Trajectory trajectory;
        ASSERT_EQ(run(input, trajectory), Success);
        // Distance 5 needs 4 s of ramps covering 2, then 3 s of cruise. Distances 1 and 2 take
        // only 3.17 s and 4 s alone, so the second DOF sets the duration in each of the three
        // modes.
        EXPECT_NEAR(trajectory.duration, 7.0, 1e-9);  // the 5 rad DOF limits
    }
}

TEST(Calculator, PhaseSynchronisationScalesTheLimitingJerk) {
    InputParameter input = unit_input(3);
    input.synchronization = Synchronization::Phase;
    // DOF 1 has the longest distance and therefore limits. The others cover 0.5 and -0.5 times its
    // distance, which are the factors expected between the jerks below.
    input.target_position = {1, 2, -1};
    Trajectory trajectory;
    ASSERT_EQ(run(input, trajectory), Success);
    auto const& profiles = trajectory.profiles[0];
    EXPECT_NEAR(profiles[0].j[0], 0.5 * profiles[1].j[0], 1e-12);
    EXPECT_NEAR(profiles[2].j[0], -0.5 * profiles[1].j[0], 1e-12);
    // The phase times must be identical, not merely close, because DOFs moving in proportion
    // switch their jerk at the same instants.
    EXPECT_EQ(profiles[0].t, profiles[1].t);
}

TEST(Calculator, MinimumDurationStretchesEveryDof) {
    InputParameter input = unit_input(2);
    input.target_position = {1, -1};
    // Each DOF needs 3.17 s for a distance of 1, so the requested 5 s lies above the minimum and
    // has to decide the result.
    input.minimum_duration = 5.0;
    Trajectory trajectory;
    ASSERT_EQ(run(input, trajectory), Success);
    EXPECT_DOUBLE_EQ(trajectory.duration, 5.0);
}

TEST(Calculator, DiscreteDurationsRoundUpToTheControlPeriod) {
    InputParameter input = unit_input(2);
    input.target_position = {1, 0.3};
    input.duration_discretization = DurationDiscretization::Discrete;
    Trajectory trajectory;
    ASSERT_EQ(run(input, trajectory, 0.01), Success);
    // The longer motion takes 3.1748 s, which is 317.48 periods of 0.01 s. Rounding up gives 318
    // periods, or 3.18 s.
    EXPECT_NEAR(trajectory.duration, std::ceil(4 * std::cbrt(0.5) / 0.01) * 0.01, 1e-12);
}

TEST(Calculator, UnsynchronisedDofRaisesTheDurationWithoutBeingStretched) {
    InputParameter input = unit_input(2);
    input.target_position = {1, 10};
    // DOF 1 runs at its own minimum of 4 + 8 = 12 s. DOF 0 would need only 3.17 s but is
    // time-synchronised, so it must be stretched to end at 12 s too.
    input.per_dof_synchronization = std::vector<Synchronization>{Synchronization::Time, Synchronization::None};
    Trajectory trajectory;
    ASSERT_EQ(run(input, trajectory), Success);
    EXPECT_NEAR(trajectory.duration, 12.0, 1e-9);
    EXPECT_NEAR(trajectory.profiles[0][0].t_sum[6], 12.0, 1e-9);
}

TEST(Calculator, TimeIfNecessaryLetsRestingDofsFinishEarly) {
    InputParameter input = unit_input(2);
    input.synchronization = Synchronization::TimeIfNecessary;
    input.target_position = {1, 10};
    Trajectory trajectory;
    ASSERT_EQ(run(input, trajectory), Success);
    // t_sum[6] is the end of the last of the seven phases. DOF 0 stops after its own 3.17 s
    // although DOF 1 keeps the trajectory going for 12 s.
    EXPECT_NEAR(trajectory.profiles[0][0].t_sum[6], 4 * std::cbrt(0.5), 1e-9);

    // With a target velocity other than zero, DOF 0 would move on past its target if it arrived
    // early, so it now has to end together with DOF 1.
    input.target_velocity[0] = 0.1;
    ASSERT_EQ(run(input, trajectory), Success);
    EXPECT_NEAR(trajectory.profiles[0][0].t_sum[6], trajectory.duration, 1e-9);
}

TEST(Calculator, DurationAboveTheLimitIsReported) {
    InputParameter input = unit_input(1);
    // Covering a distance of 8 at a velocity of at most 0.001 takes at least 8000 s.
    input.max_velocity[0] = 0.001;
    input.target_position[0] = 8.0;
    Trajectory trajectory(1);
    Calculator calculator(1);
    EXPECT_EQ(calculator.calculate(input, trajectory, 0.01), DurationTooLong);
}

TEST(Calculator, PositionLimits) {
    InputParameter input = unit_input(1);
    // Start and target coincide, but at velocity 0.9 the DOF cannot turn round before it has
    // travelled about 0.81, so a limit of 0.2 is bound to be exceeded.
    input.current_velocity[0] = 0.9;
    input.target_position[0] = 0.0;
    input.max_position = std::vector<double>{0.2};
    Trajectory trajectory(1);
    Calculator calculator(1);
    EXPECT_EQ(calculator.calculate(input, trajectory, 0.01), PositionLimitViolated);
    // The trajectory is filled in even though the status reports a violation, so its highest
    // position can be read and used as the new limit.
    const double reached = trajectory.get_position_extrema()[0].max;
    input.max_position = std::vector<double>{reached};  // equal is not a violation
    EXPECT_EQ(calculator.calculate(input, trajectory, 0.01), Success);
}

TEST(Calculator, DisabledDofKeepsItsState) {
    InputParameter input = unit_input(2);
    input.target_position = {1, 5};
    input.current_velocity[1] = 0.2;
    // Distance 5 alone would take well over the 3.17 s of DOF 0, so the expected duration shows
    // that the disabled DOF has no say in it.
    input.enabled[1] = false;
    Trajectory trajectory;
    ASSERT_EQ(run(input, trajectory), Success);
    EXPECT_NEAR(trajectory.duration, 4 * std::cbrt(0.5), 1e-9);
}

TEST(Calculator, VelocityControl) {
    InputParameter input = unit_input(2);
    input.control_interface = ControlInterface::Velocity;
    input.target_velocity = {0.5, -0.8};
    input.target_acceleration = {0.2, 0};
    Trajectory trajectory;
    // No duration is expected here. What the case tests beyond the status is the checker's verdict
    // inside run.
    ASSERT_EQ(run(input, trajectory), Success);
}

TEST(Calculator, StatesBeyondTheLimitsAreBrakedFirst) {
    InputParameter input = unit_input(2);
    // DOF 0 starts above its velocity limit of 1 and DOF 1 starts with an acceleration of
    // magnitude 2.5 against a limit of 1, so both need a brake ahead of the regular phases.
    input.current_velocity = {1.8, -0.5};
    input.current_acceleration = {0.5, -2.5};
    input.target_position = {1, 1};
    Trajectory trajectory;
    ASSERT_EQ(run(input, trajectory), Success);
    EXPECT_GT(trajectory.profiles[0][0].brake.duration, 0.0);
    EXPECT_GT(trajectory.profiles[0][1].brake.duration, 0.0);
}

TEST(Calculator, UnavoidableOvershootBelongsToTheBrake) {
    // Even stopping the acceleration at the jerk limit overshoots the velocity
    // limit by 8e-7 (below the checker's margin for an overshoot that is yet to
    // come, above its tolerance for the velocity): the brake passes through the
    // overshoot, and the limits hold from its end on.
    InputParameter input = unit_input(1);
    // Removing an acceleration of 0.5 at jerk 1 takes 0.5 s and adds 0.5^2 / 2 = 0.125 to the
    // velocity, so the peak is 1 + 8e-7.
    input.current_velocity = {0.875 + 8e-7};
    input.current_acceleration = {0.5};
    input.target_position = {1};
    Calculator calculator(1);
    Trajectory trajectory(1);
    ASSERT_EQ(calculator.calculate(input, trajectory, 0.01), Success);
    // The velocity peaks at 0.5 s, and the brake has to last a little longer to bring it back to
    // the limit.
    EXPECT_GT(trajectory.profiles[0][0].brake.duration, 0.5);
    // Samples dense enough to catch the overshoot around t = 0.5.
    const auto faults = testing::check_trajectory(input, trajectory, 0.01, {200000});
    EXPECT_TRUE(faults.empty()) << faults.front();
}

TEST(Calculator, InconsistentSizesAreRejected) {
    InputParameter input = unit_input(2);
    // Two DOFs with a single jerk limit. Both calculate and is_input_valid must turn this down.
    input.max_jerk.resize(1);
    Trajectory trajectory(2);
    Calculator calculator(2);
    EXPECT_EQ(calculator.calculate(input, trajectory, 0.01), InvalidInput);
    Tervak tervak{Calculator(2), 0, 2, 0.01};
    EXPECT_FALSE(tervak.is_input_valid(input, false, true));

    // This input is consistent in itself, but the calculator was built for two DOFs.
    InputParameter three = unit_input(3);
    EXPECT_EQ(calculator.calculate(three, trajectory, 0.01), InvalidInput);
}

TEST(Calculator, LimitsOfThousandsAreNotLostToRounding) {
    // Millimetre units: limits of thousands, where a velocity integrated up
    // to its limit is off by more than 1e-12 through rounding alone. Scaling
    // every quantity by the same factor keeps the duration, so each motion
    // must take as long as its copy scaled down by 1000.
    struct Motion {
        double v0, vf, p0, pf, vMax, aMax, jMax;
    };
    const Motion motions[] = {
        {-2457.5594956558075, 622.81685389799736, -1743.3340961952904, 810.77749186455731, 2882.1207129496406,
         4757.842575507726, 34042.076033037745},
        {-1550.5325576749931, 550.37251312869034, 261.23036218979041, 1185.1758165130932, 2250.9843279871016,
         4770.6823350078612, 82632.022578335265},
        {2326.5397070626609, 741.71188414208086, 2691.0257551978066, -1187.0254180296888, 2863.8328032325921,
         7770.773183274564, 44002.474329674071},
    };
    for (auto const& m : motions) {
        double durations[2];
        for (int k = 0; k < 2; ++k) {
            // Time does not change when position, velocity, acceleration and jerk share one
            // factor: 2882 / 4757 is the same ratio as 2.882 / 4.757. Leaving a single field
            // unscaled would make the two durations incomparable.
            const double scale = k == 0 ? 1e-3 : 1.0;
            InputParameter input(1);
            input.current_velocity[0] = m.v0 * scale;
            input.target_velocity[0] = m.vf * scale;
            input.current_position[0] = m.p0 * scale;
            input.target_position[0] = m.pf * scale;
            input.max_velocity[0] = m.vMax * scale;
            input.max_acceleration[0] = m.aMax * scale;
            input.max_jerk[0] = m.jMax * scale;
            Trajectory trajectory;
            ASSERT_EQ(run(input, trajectory), Success) << testing::describe(input);
            durations[k] = trajectory.duration;
        }
        // The tolerance is relative to the duration of the scaled-down copy.
        EXPECT_NEAR(durations[1], durations[0], 1e-9 * durations[0]);
    }
}

struct ValidityCase {
    char const* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*change)(InputParameter&);
    bool valid;
};

TEST(InputCheck, Rules) {
    const ValidityCase cases[] = {
        {"defaults", [](InputParameter&) {}, true},
        {"zero jerk", [](InputParameter& in) { in.max_jerk[0] = 0; }, false},
        {"NaN jerk", [](InputParameter& in) { in.max_jerk[0] = std::nan(""); }, false},
        {"zero minimum acceleration", [](InputParameter& in) { in.min_acceleration = std::vector<double>{0.0}; }, false},
        {"positive minimum velocity", [](InputParameter& in) { in.min_velocity = std::vector<double>{0.1}; }, false},
        {"overshooting target", [](InputParameter& in) { in.target_velocity[0] = 0.9; in.target_acceleration[0] = -1; }, false},
        {"reachable target", [](InputParameter& in) { in.target_velocity[0] = 0.9; in.target_acceleration[0] = 1; }, true},
        {"current state unchecked", [](InputParameter& in) { in.current_velocity[0] = 5; }, true},
        {"NaN position", [](InputParameter& in) { in.target_position[0] = std::nan(""); }, false},
        {"velocity control ignores positions",
         [](InputParameter& in) {
             // A NaN target position makes the row above invalid, but here neither it nor the zero
             // velocity limit counts, as velocity control uses neither.
             in.control_interface = ControlInterface::Velocity;
             in.target_position[0] = std::nan("");
             in.max_velocity[0] = 0;
         },
         true},
        {"waypoints beyond the budget", [](InputParameter& in) { in.intermediate_positions = {{0.5}}; }, false},
        {"discrete without a control period",
         [](InputParameter& in) { in.duration_discretization = DurationDiscretization::Discrete; }, false},
    };
    for (auto const& c : cases) {
        InputParameter input = unit_input(1);
        // With a limit of 2, target accelerations of 1 and -1 are allowed in themselves and the
        // velocity decides. Arriving at 0.9 with acceleration -1 means having passed 0.9 + 0.5 =
        // 1.4, above the limit of 1, while +1 comes up from 0.4.
        input.max_acceleration[0] = 2;
        c.change(input);
        // The control period belongs to Tervak, not to the input, so change cannot set it and the
        // row is picked by its name. Renaming the row in only one of the two places would give it
        // 0.01 and break its expectation.
        const double delta_time = std::string(c.name) == "discrete without a control period" ? 0.0 : 0.01;
        // Built for zero intermediate positions, which is why a single waypoint is already beyond
        // the budget.
        Tervak tervak{Calculator(1), 0, 1, delta_time};
        EXPECT_EQ(tervak.is_input_valid(input, false, true), c.valid) << c.name;
    }
}

}  // namespace
}  // namespace velkor::tervak
