#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <velkor/error.hpp>
#include <velkor/robots/dual_arm.hpp>
#include <velkor/sample_trajectory.hpp>
#include <velkor/tervak/calculator.hpp>

#include "robots/test_arm.hpp"

namespace velkor {
namespace {

using velkor::testing::TestArm;

// A generator trajectory of the six-axis test arm that swings its second
// joint (moving the TCP on a radius of about a metre) from rest to `goal`.
tervak::Trajectory swing(double goal, std::optional<double> minimum_duration = std::nullopt,
                         double goal_velocity = 0.0) {
    tervak::InputParameter input(6);
    input.current_position.assign(6, 0.0);
    input.current_velocity.assign(6, 0.0);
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

std::string planner_error(auto call) {
    try {
        call();
    } catch (VelkorError const& e) {
        EXPECT_EQ(e.category, "planner");
        return e.message;
    }
    return "";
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
    for (std::size_t k = 0; k < times.size(); ++k) {
        EXPECT_NEAR(sampled.times[k], times[k], 1e-15);
        EXPECT_EQ(sampled.positions[k], position_at(generated, sampled.times[k]));
    }
    EXPECT_EQ(sampled.duration, 0.25);
    EXPECT_NEAR(sampled.positions.back()[1], 0.01, 1e-8);
    EXPECT_EQ(sampled.positions.size(), sampled.velocities.size());
    EXPECT_EQ(sampled.positions.size(), sampled.accelerations.size());
}

TEST(SampleTrajectory, AZeroDurationTrajectoryIsOneSample) {
    auto const generated = swing(0.0);
    ASSERT_EQ(generated.duration, 0.0);
    // A cut-off is not even looked at: there is no step to slow.
    auto const sampled = sample_trajectory(generated, "", nullptr, 0.5, 0.01);
    EXPECT_EQ(sampled.times, std::vector<double>{0.0});
    EXPECT_EQ(sampled.duration, 0.0);
}

TEST(SampleTrajectory, CutOffSlowsTheFastSteps) {
    auto const generated = swing(1.0);
    auto robot = std::make_shared<TestArm>();
    double const dt = 0.01;

    // Above every TCP speed: exactly the samples without a cut-off.
    auto const plain = sample_trajectory(generated, "", robot, std::nullopt, dt);
    auto const loose = sample_trajectory(generated, "", robot, 100.0, dt);
    EXPECT_EQ(plain.times, loose.times);
    EXPECT_EQ(plain.positions, loose.positions);
    EXPECT_EQ(plain.velocities, loose.velocities);

    double const cutoff = 0.5;
    auto const slowed = sample_trajectory(generated, "", robot, cutoff, dt);
    EXPECT_GT(slowed.duration, generated.duration + 0.1);
    for (std::size_t k = 1; k + 1 < slowed.times.size(); ++k) {
        EXPECT_NEAR(slowed.times[k] - slowed.times[k - 1], dt, 1e-12) << k;
    }
    EXPECT_NEAR(slowed.positions.back()[1], 1.0, 1e-8);
    EXPECT_NEAR(slowed.velocities.back()[1], 0.0, 1e-8);

    // Replays the rule step by step: a step whose nominal TCP speed exceeds
    // the cut-off advances the generator by the fraction cut-off / speed.
    TestArm probe;
    double previous = 0.0;
    std::size_t slowed_steps = 0;
    for (std::size_t k = 1; k < slowed.times.size(); ++k) {
        double const t = std::min(generated.duration, previous + dt);
        std::vector<double> p(6), v(6), a(6);
        generated.at_time(t, p, v, a);
        double const speed = probe.calculate_tcp_speed(p, v);
        double next = t;
        double ratio = 1.0;
        if (speed > cutoff && t < generated.duration) {
            ratio = cutoff / speed;
            next = previous + (t - previous) * ratio;
            generated.at_time(next, p, v, a);
            ++slowed_steps;
        }
        ASSERT_EQ(slowed.positions[k], p) << k;
        EXPECT_DOUBLE_EQ(slowed.velocities[k][1], v[1] * ratio) << k;
        EXPECT_DOUBLE_EQ(slowed.accelerations[k][1], a[1] * ratio * ratio) << k;
        previous = next;
    }
    EXPECT_GT(slowed_steps, 10u);
}

TEST(SampleTrajectory, AnEndStateFasterThanTheCutOffIsStillReached) {
    auto const generated = swing(1.0, std::nullopt, 1.5);
    auto robot = std::make_shared<TestArm>();
    auto const sampled = sample_trajectory(generated, "", robot, 0.05, 0.01);
    EXPECT_NEAR(sampled.positions.back()[1], 1.0, 1e-8);
    EXPECT_NEAR(sampled.velocities.back()[1], 1.5, 1e-8);
    EXPECT_GT(sampled.duration, generated.duration);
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
        EXPECT_EQ(planner_error([&] { sample_trajectory(generated, "", c.robot, c.cutoff, c.delta_time); }), c.message);
    }
    // A control period that would need more than ten million samples.
    std::string const too_many = planner_error([&] { sample_trajectory(generated, "", nullptr, std::nullopt, 1e-9); });
    EXPECT_NE(too_many.find("more than 10000000 samples"), std::string::npos) << too_many;
}

}  // namespace
}  // namespace velkor
