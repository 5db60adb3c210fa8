#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <velkor/environment/environment.hpp>
#include <velkor/error.hpp>
#include <velkor/robots/dual_arm.hpp>
#include <velkor/robots/kuka_kr70_r2100.hpp>
#include <velkor/sample_trajectory.hpp>
#include <velkor/tervak/calculator.hpp>

#include "support/error_of.hpp"
#include "support/test_arm.hpp"
#include "support/trajectory_validity.hpp"

namespace velkor {
namespace {

using velkor::testing::error_of;
using velkor::testing::expect_error;
using velkor::testing::TestArm;

// The largest resident memory the process has had so far [KiB].
long peak_resident_kilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A generator trajectory of the six-axis test arm that swings its second
// joint (moving the TCP on a radius of about a metre) to `goal`, from rest
// unless a start velocity is given.
tervak::Trajectory swing(double goal, std::optional<double> minimum_duration = std::nullopt,
                         double goal_velocity = 0.0, double start_velocity = 0.0) {
    tervak::InputParameter input(6);
    input.current_position.assign(6, 0.0);
    input.current_velocity.assign(6, 0.0);
    input.current_velocity[1] = start_velocity;
    input.current_acceleration.assign(6, 0.0);
    input.target_position.assign(6, 0.0);
    input.target_position[1] = goal;
    input.target_velocity.assign(6, 0.0);
    input.target_velocity[1] = goal_velocity;
    input.target_acceleration.assign(6, 0.0);
    input.max_velocity.assign(6, 2.0);
    input.max_acceleration.assign(6, 10.0);
    input.max_jerk.assign(6, 100.0);
    input.minimum_duration = minimum_duration;
    tervak::Calculator calculator(6);
    tervak::Trajectory trajectory;
    EXPECT_EQ(calculator.calculate(input, trajectory, 0.001), 0);
    return trajectory;
}

std::vector<double> position_at(tervak::Trajectory const& trajectory, double t) {
    std::vector<double> p(6), v(6), a(6);
    trajectory.at_time(t, p, v, a);
    return p;
}

void expect_near(std::vector<double> const& actual, std::vector<double> const& expected, double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t j = 0; j < actual.size(); ++j) EXPECT_NEAR(actual[j], expected[j], tolerance) << "joint " << j;
}

TEST(SampleTrajectory, SamplesEveryControlPeriodAndEndsAtTheEndState) {
    auto const generated = swing(0.01, 0.25);  // stretched to the minimum duration
    ASSERT_DOUBLE_EQ(generated.duration, 0.25);
    auto const sampled = sample_trajectory(generated, "swing", nullptr, std::nullopt, 0.1);
    EXPECT_EQ(sampled.motion, "swing");
    EXPECT_EQ(sampled.id, "");
    EXPECT_EQ(sampled.degrees_of_freedom, 6u);
    ASSERT_EQ(sampled.times.size(), 4u);
    std::vector<double> const times = {0.0, 0.1, 0.2, 0.25};
    // The generator's positions, but for its end's miss of the target (by
    // rounding here), which is taken back on the way: the last sample is the
    // target.
    for (std::size_t k = 0; k < times.size(); ++k) {
        EXPECT_NEAR(sampled.times[k], times[k], 1e-15);
        auto const p = position_at(generated, sampled.times[k]);
        for (std::size_t j = 0; j < 6; ++j) EXPECT_NEAR(sampled.positions[k][j], p[j], 1e-15) << k;
    }
    EXPECT_EQ(sampled.duration, 0.25);
    expect_near(sampled.positions.back(), {0.0, 0.01, 0.0, 0.0, 0.0, 0.0}, 1e-15);
    EXPECT_EQ(sampled.positions.size(), sampled.velocities.size());
    EXPECT_EQ(sampled.positions.size(), sampled.accelerations.size());
}

// A trajectory that ends in motion on a whole number of periods is sent as
// that many periods: over many thousand periods the repeated addition of the
// period drifts by more than the rounding that counts as on the grid, which
// must not add a step of a few picoseconds (streamed as a whole period, the
// robot would stop dead for one period at the seam).
TEST(SampleTrajectory, ALongTrajectoryOnTheGridLastsItsWholePeriods) {
    struct Case {
        std::size_t periods;
        double delta_time;
    };
    for (auto const& c : {Case{15666, 0.002}, Case{11521, 0.002}, Case{40000, 0.001}, Case{3000, 0.004}}) {
        SCOPED_TRACE(c.periods);
        double const duration = static_cast<double>(c.periods) * c.delta_time;
        auto const generated = swing(0.3, duration, 0.05);
        ASSERT_NEAR(generated.duration, duration, 1e-12);
        auto const sampled = sample_trajectory(generated, "", nullptr, std::nullopt, c.delta_time);
        ASSERT_EQ(sampled.times.size(), c.periods + 1);
        for (std::size_t k = 1; k < sampled.times.size(); ++k) {
            ASSERT_NEAR(sampled.times[k] - sampled.times[k - 1], c.delta_time, 1e-9) << k;
        }
        expect_near(sampled.positions.back(), {0.0, 0.3, 0.0, 0.0, 0.0, 0.0}, 1e-15);
    }
}

// The generator's sections meet within its precision, 1e-8 of a position.
// Sent one per control period, a step of that size at a section's start
// reads as an acceleration of 1e-8 / dt² (0.01 rad/s² at 1 kHz), which put a
// joint decelerating at its limit beyond it. The samples run on without the
// step: against the samples of the same trajectory without it, they differ
// by a smooth curve from nothing at the start to the step at the end, where
// they end in the target.
TEST(SampleTrajectory, SectionsMeetWithoutAStep) {
    tervak::InputParameter input(6, 2);
    input.current_position.assign(6, 0.0);
    input.target_position = {0.9, 1.2, -0.4, 0.3, 0.0, 0.6};
    input.intermediate_positions = {{0.3, 0.5, 0.2, 0.0, 0.0, 0.2}, {0.6, 0.9, -0.1, 0.2, 0.0, 0.4}};
    input.max_velocity.assign(6, 2.0);
    input.max_acceleration.assign(6, 10.0);
    input.max_jerk.assign(6, 100.0);
    tervak::Calculator calculator(6, 2);
    tervak::Trajectory generated(6, 2);
    ASSERT_EQ(calculator.calculate(input, generated, 0.001), 0);
    ASSERT_EQ(generated.profiles.size(), 3u);

    double const dt = 0.001;
    auto const plain = sample_trajectory(generated, "", nullptr, std::nullopt, dt);
    // Where the sections meet within rounding, the samples are the generator's.
    for (std::size_t k = 0; k < plain.times.size(); ++k) {
        auto const p = position_at(generated, plain.times[k]);
        for (std::size_t j = 0; j < 6; ++j) ASSERT_NEAR(plain.positions[k][j], p[j], 1e-12) << k;
    }

    // The middle section of joint 1 a step of 1e-8 higher, as the generator's
    // precision allows (its end state with it).
    double const step = 1e-8;
    tervak::Trajectory stepped = generated;
    for (std::size_t i = 1; i < 3; ++i) {
        tervak::Profile& P = stepped.profiles[i][1];
        for (double& p : P.p) p += step;
        P.pf += step;
    }
    auto const sampled = sample_trajectory(stepped, "", nullptr, std::nullopt, dt);
    ASSERT_EQ(sampled.times, plain.times);
    std::size_t const count = sampled.times.size();
    std::vector<double> difference(count);
    for (std::size_t k = 0; k < count; ++k) difference[k] = sampled.positions[k][1] - plain.positions[k][1];
    EXPECT_EQ(difference.front(), 0.0);
    EXPECT_NEAR(difference.back(), step, 1e-15);
    std::vector<double> stepped_target = input.target_position;
    stepped_target[1] += step;
    expect_near(sampled.positions.back(), stepped_target, 1e-15);
    // Streamed, the difference accelerates by about step · 6 / duration²
    // (a step left in it: step / dt² = 0.01 rad/s²).
    double const smooth = 10.0 * step / (generated.duration * generated.duration);
    for (std::size_t k = 1; k + 1 < count; ++k) {
        double const acceleration = (difference[k + 1] - 2.0 * difference[k] + difference[k - 1]) / (dt * dt);
        ASSERT_LE(std::abs(acceleration), smooth) << "at t = " << sampled.times[k];
    }
}

// The generator ends within its precision of its target (1e-8), where a
// next motion starts exactly: a miss of 5e-9 rad left at the end reads at
// 1 kHz as a jerk of 5 rad/s³ at the seam. The samples end on the target,
// the miss taken back along a smooth curve over the whole trajectory. An
// end farther off (a joint that does not aim for its target) stays where
// the generator ends it.
TEST(SampleTrajectory, EndsOnTheTargetTheGeneratorEndsNear) {
    auto const generated = swing(0.3);
    double const dt = 0.001;
    auto const plain = sample_trajectory(generated, "", nullptr, std::nullopt, dt);
    expect_near(plain.positions.back(), {0.0, 0.3, 0.0, 0.0, 0.0, 0.0}, 1e-15);
    for (double const miss : {5e-9, -5e-9, 2e-6}) {
        SCOPED_TRACE(miss);
        tervak::Trajectory missed = generated;
        missed.profiles.back()[1].pf += miss;
        auto const sampled = sample_trajectory(missed, "", nullptr, std::nullopt, dt);
        ASSERT_EQ(sampled.times, plain.times);
        bool const aimed = std::abs(miss) < tervak::Profile::position_precision;
        expect_near(sampled.positions.back(), {0.0, 0.3 + (aimed ? miss : 0.0), 0.0, 0.0, 0.0, 0.0}, 1e-15);
        std::size_t const count = sampled.times.size();
        std::vector<double> difference(count);
        for (std::size_t k = 0; k < count; ++k) difference[k] = sampled.positions[k][1] - plain.positions[k][1];
        EXPECT_EQ(difference.front(), 0.0);
        double const smooth = 10.0 * std::abs(miss) / (generated.duration * generated.duration);
        for (std::size_t k = 1; k + 1 < count; ++k) {
            double const acceleration = (difference[k + 1] - 2.0 * difference[k] + difference[k - 1]) / (dt * dt);
            ASSERT_LE(std::abs(acceleration), aimed ? smooth : 1e-9) << "at t = " << sampled.times[k];
        }
    }
}

TEST(SampleTrajectory, AZeroDurationTrajectoryIsOneSample) {
    auto const generated = swing(0.0);
    ASSERT_EQ(generated.duration, 0.0);
    // A cut-off is not even looked at: there is no step to slow.
    auto const sampled = sample_trajectory(generated, "", nullptr, 0.5, 0.01);
    EXPECT_EQ(sampled.times, std::vector<double>{0.0});
    EXPECT_EQ(sampled.duration, 0.0);
}

TEST(SampleTrajectory, ACutOffAboveEveryToolSpeedChangesNothing) {
    auto const generated = swing(1.0);
    auto robot = std::make_shared<TestArm>();
    auto const plain = sample_trajectory(generated, "", robot, std::nullopt, 0.01);
    auto const loose = sample_trajectory(generated, "", robot, 100.0, 0.01);
    EXPECT_EQ(plain.times, loose.times);
    EXPECT_EQ(plain.positions, loose.positions);
    EXPECT_EQ(plain.velocities, loose.velocities);
    EXPECT_EQ(plain.accelerations, loose.accelerations);
}

// The slowed motion keeps the tool at the cut-off and every joint within its
// velocity, acceleration and jerk limits, its reported velocities and
// accelerations being those of its positions; it ends in the generator's end
// state, and an end that moves is played back as it is.
TEST(SampleTrajectory, ACutOffKeepsTheToolAndEveryJointWithinLimits) {
    struct Case {
        std::string name;
        double start_velocity;
        double goal_velocity;
        double cutoff;
        double delta_time;
    };
    std::vector<Case> const cases{
        {"from rest to rest", 0.0, 0.0, 0.5, 0.01},
        {"far below the free speed", 0.0, 0.0, 0.05, 0.01},
        {"at a short control period", 0.0, 0.0, 0.3, 0.001},
        {"ending in motion", 0.0, 0.5, 0.5, 0.01},
        {"ending in motion far above the cut-off", 0.0, 0.5, 0.05, 0.01},
        {"starting in motion", 1.2, 0.0, 0.5, 0.004},
    };
    auto const robot = std::make_shared<TestArm>();
    Environment environment(robot);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const generated = swing(1.0, std::nullopt, c.goal_velocity, c.start_velocity);
        auto const slowed = sample_trajectory(generated, "slow", robot, c.cutoff, c.delta_time);
        EXPECT_EQ(slowed.motion, "slow");
        EXPECT_GT(slowed.duration, generated.duration + 0.1);

        std::vector<double> start(6), start_velocity(6), start_acceleration(6);
        generated.at_time(0.0, start, start_velocity, start_acceleration);
        std::vector<double> goal(6), goal_velocity(6), goal_acceleration(6);
        generated.at_time(generated.duration, goal, goal_velocity, goal_acceleration);
        testing::ValidityTolerances tolerances;
        tolerances.collisions = false;
        tolerances.rest_at_start = c.start_velocity == 0.0;
        tolerances.rest_at_end = c.goal_velocity == 0.0;
        tolerances.streamed_limit = 1e-6;  // sent one per period, the positions keep the limits as well
        auto const faults = testing::check_trajectory_validity(slowed, environment, robot, start, goal,
                                                               c.delta_time, tolerances);
        EXPECT_TRUE(faults.empty()) << faults.front();
        for (std::size_t j = 0; j < 6; ++j) {
            EXPECT_NEAR(slowed.velocities.front()[j], start_velocity[j], 1e-12) << j;
            EXPECT_NEAR(slowed.velocities.back()[j], goal_velocity[j], 1e-12) << j;
            EXPECT_NEAR(slowed.accelerations.back()[j], goal_acceleration[j], 1e-9) << j;
        }

        // From rest to rest the tool keeps the cut-off (up to the pace's
        // interpolation between the points where it is set). An end that
        // moves faster must be reached at its speed: the tool is slowed as
        // far as the joints' limits let it leave and regain that speed.
        if (tolerances.rest_at_start && tolerances.rest_at_end) {
            TestArm probe;
            double top = 0.0;
            for (std::size_t k = 0; k < slowed.times.size(); ++k) {
                top = std::max(top, probe.calculate_tcp_speed(slowed.positions[k], slowed.velocities[k]));
            }
            EXPECT_LE(top, c.cutoff * 1.01);
            EXPECT_GT(top, c.cutoff * 0.9);
        }
    }
}

// Near an end that moves the tool may be faster, on the hold and on the
// pace's way from 1; a pace whose way from 1 takes the whole trajectory
// keeps the cut-off nowhere. These swings reach the arm's top speed just
// before a fast end (or just after a fast start), and came back from such a
// pace with the tool at that top speed, 2.3 m/s against a cut-off of
// 0.2 m/s, instead of the error on which the planner plans a slower motion.
TEST(SampleTrajectory, APaceThatKeepsTheCutOffNowhereIsNotTaken) {
    struct Case {
        std::string name;
        double start_velocity;
        double goal_velocity;
    };
    auto const robot = std::make_shared<TestArm>();
    for (auto const& c :
         {Case{"ending in motion", 0.0, 1.5}, Case{"ending faster", 0.0, 1.9}, Case{"starting in motion", 1.9, 0.0}}) {
        SCOPED_TRACE(c.name);
        auto const generated = swing(1.0, std::nullopt, c.goal_velocity, c.start_velocity);
        try {
            auto const slowed = sample_trajectory(generated, "", robot, 0.2, 0.004);
            double top = 0.0;
            for (std::size_t k = 0; k < slowed.times.size(); ++k) {
                top = std::max(top, robot->calculate_tcp_speed(slowed.positions[k], slowed.velocities[k]));
            }
            ADD_FAILURE() << "slowed to " << slowed.duration << " s, the tool at up to " << top << " m/s";
        } catch (ToolSpeedUnreachable const& error) {
            EXPECT_GT(error.ratio, 0.0);
            EXPECT_LT(error.ratio, 0.2);
        }
    }
}

// A KUKA KR70 R2100 swing of its first three joints into a quarter of their
// top speed, slowed for a cut-off of 1 cm/s at 1 kHz: some 313,000 periods.
// Ending in motion, the playback must end on a period. Its walk reached the
// end a little off the period, and the end state, put on that period, broke
// the limits in the last step: the one pace that keeps them was given up,
// and after seven paces played back in full (some twelve seconds) the
// request failed.
TEST(SampleTrajectory, ALongSlowedMotionIntoAGoalVelocityIsPlayedBack) {
    auto const arm = std::make_shared<robots::KukaKR70R2100>();
    std::size_t const n = arm->get_degrees_of_freedom();
    double const delta_time = 0.001;
    tervak::InputParameter input(n);
    input.current_position = {0.0, -1.2, 1.2, 0.0, 0.0, 0.0};
    input.current_velocity.assign(n, 0.0);
    input.current_acceleration.assign(n, 0.0);
    input.target_position = {1.3, 0.1, 2.5, 0.0, 0.0, 0.0};
    input.target_velocity.assign(n, 0.0);
    input.target_acceleration.assign(n, 0.0);
    input.max_velocity = arm->get_max_velocity();
    input.max_acceleration = arm->get_max_acceleration();
    input.max_jerk = arm->get_max_jerk();
    for (std::size_t j = 0; j < 3; ++j) input.target_velocity[j] = 0.25 * input.max_velocity[j];
    tervak::Calculator calculator(n);
    tervak::Trajectory generated;
    ASSERT_EQ(calculator.calculate(input, generated, delta_time), 0);

    auto const slowed = sample_trajectory(generated, "slow", arm, 0.01, delta_time);
    EXPECT_GT(slowed.duration, 100.0 * generated.duration);
    Environment environment(arm);
    testing::ValidityTolerances tolerances;
    tolerances.collisions = false;
    tolerances.rest_at_end = false;
    tolerances.streamed_limit = 1e-6;
    auto const faults = testing::check_trajectory_validity(slowed, environment, arm, input.current_position,
                                                           input.target_position, delta_time, tolerances);
    EXPECT_TRUE(faults.empty()) << faults.front();
    for (std::size_t j = 0; j < n; ++j) EXPECT_NEAR(slowed.velocities.back()[j], input.target_velocity[j], 1e-12) << j;
}

TEST(SampleTrajectory, BadSettingsAreClearErrors) {
    auto const generated = swing(1.0);
    auto const arm = std::make_shared<TestArm>();
    auto const two_arms = std::make_shared<robots::DualArm>(std::make_shared<TestArm>(), std::make_shared<TestArm>());
    double const nan = std::numeric_limits<double>::quiet_NaN();
    std::string const positive = "Please specify a positive 'cartesian_tcp_speed_cutoff'.";
    std::string const single_arm = "Cartesian approach or retraction is currently only supported for single arm robots.";
    std::string const period = "Please specify a valid 'delta_time' parameter for the control rate.";
    struct Case {
        std::shared_ptr<Robot> robot;
        std::optional<double> cutoff;
        double delta_time;
        std::string message;
    };
    for (auto const& c : {Case{arm, 0.0, 0.01, positive}, Case{arm, -1.0, 0.01, positive}, Case{arm, nan, 0.01, positive},
                          Case{two_arms, 0.5, 0.01, single_arm}, Case{nullptr, 0.5, 0.01, single_arm},
                          Case{arm, std::nullopt, 0.0, period}, Case{arm, std::nullopt, -0.01, period},
                          Case{arm, std::nullopt, nan, period}}) {
        expect_error([&] { sample_trajectory(generated, "", c.robot, c.cutoff, c.delta_time); }, "planner", c.message);
    }
    // A control period that would need more than ten million samples.
    auto const too_many = error_of([&] { sample_trajectory(generated, "", nullptr, std::nullopt, 1e-9); });
    EXPECT_EQ(too_many.category, "planner");
    EXPECT_NE(too_many.message.find("more than 10000000 samples"), std::string::npos) << too_many.message;
    // So would a cut-off that slows the tool to a crawl; it is refused before
    // the samples are made (which would take gigabytes and many seconds).
    // Made, they would raise the process's peak memory by gigabytes.
    for (double const cutoff : {1e-6, 1e-300}) {
        long const peak_before = peak_resident_kilobytes();
        auto const crawl = error_of([&] { sample_trajectory(generated, "", arm, cutoff, 0.01); });
        EXPECT_EQ(crawl.category, "planner");
        EXPECT_NE(crawl.message.find("more than 10000000 samples"), std::string::npos)
            << cutoff << ": " << crawl.message;
        EXPECT_LT(peak_resident_kilobytes() - peak_before, 256 * 1024) << cutoff;
    }
}

}  // namespace
}  // namespace velkor
