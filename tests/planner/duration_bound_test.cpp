// The duration bound lets the planner skip candidates that cannot win, so it
// must never exceed what the generator makes of an input, and it must see
// the rests a turning joint costs.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <velkor/duration_bound.hpp>
#include <velkor/robots/franka_panda.hpp>
#include <velkor/tervak/calculator.hpp>
#include <velkor/tervak/trajectory.hpp>

namespace velkor {
namespace {

tervak::InputParameter at_rest(std::vector<double> const& from, std::vector<double> const& to,
                               std::vector<std::vector<double>> const& through, double velocity, double acceleration,
                               double jerk) {
    std::size_t const dof = from.size();
    tervak::InputParameter input(dof);
    input.current_position = from;
    input.target_position = to;
    input.intermediate_positions = through;
    input.current_velocity.assign(dof, 0.0);
    input.current_acceleration.assign(dof, 0.0);
    input.target_velocity.assign(dof, 0.0);
    input.target_acceleration.assign(dof, 0.0);
    input.max_velocity.assign(dof, velocity);
    input.max_acceleration.assign(dof, acceleration);
    input.max_jerk.assign(dof, jerk);
    return input;
}

// A Panda's limits, and random positions within its joint ranges.
struct PandaDraws {
    robots::FrankaPanda const panda;
    std::size_t const dof = panda.get_degrees_of_freedom();
    std::vector<double> const low = panda.get_min_position();
    std::vector<double> const high = panda.get_max_position();
    std::mt19937 engine;

    explicit PandaDraws(unsigned seed) : engine(seed) {}
    double uniform(double from, double to) { return std::uniform_real_distribution<double>(from, to)(engine); }
    // `margin` inside each range.
    std::vector<double> position(double margin = 0.0) {
        std::vector<double> q(dof);
        for (std::size_t j = 0; j < dof; ++j) q[j] = uniform(low[j] + margin, high[j] - margin);
        return q;
    }
    void limit(tervak::InputParameter& input) const {
        input.max_velocity = panda.get_max_velocity();
        input.max_acceleration = panda.get_max_acceleration();
        input.max_jerk = panda.get_max_jerk();
    }
};

TEST(DurationBound, NeverExceedsTheGeneratorsDurationThroughRandomPositions) {
    PandaDraws draws(7);
    std::size_t const dof = draws.dof;
    auto const& low = draws.low;
    auto const& high = draws.high;
    auto& engine = draws.engine;
    auto draw = [&] { return draws.position(); };
    // Close positions, as the planner's perturbed candidates have, make the
    // ramps into and out of each rest a large part of the duration.
    auto near = [&](std::vector<double> q) {
        for (std::size_t j = 0; j < dof; ++j) {
            q[j] = std::clamp(q[j] + std::normal_distribution<double>(0.0, 0.15)(engine), low[j], high[j]);
        }
        return q;
    };
    int tight = 0;
    int checked = 0;
    int tight_stopping = 0;
    int checked_stopping = 0;
    for (int trial = 0; trial < 400; ++trial) {
        std::size_t const n = trial % 20 == 19 ? 12 : static_cast<std::size_t>(trial % 4);
        bool const close = trial % 8 >= 4;
        auto const start = draw();
        std::vector<std::vector<double>> through;
        for (std::size_t k = 0; k < n; ++k) through.push_back(close ? near(k == 0 ? start : through.back()) : draw());
        auto const target = close ? near(n == 0 ? start : through.back()) : draw();
        auto input = at_rest(start, target, through, 1.0, 1.0, 1.0);
        draws.limit(input);
        if (trial % 16 >= 8) {
            for (double& jerk : input.max_jerk) jerk /= 50.0;
        }
        // A start at rest may still accelerate: no jerk ramp there.
        if (trial % 32 >= 24) {
            for (std::size_t j = 0; j < dof; ++j) {
                input.current_acceleration[j] =
                    std::uniform_real_distribution<double>(-0.5, 0.5)(engine) * input.max_acceleration[j];
            }
        }
        tervak::Calculator calculator(dof, n);
        calculator.waypoints_calculator.max_global_iterations = 8;
        calculator.waypoints_calculator.max_local_iterations = 8;
        tervak::Trajectory trajectory(dof, n);
        if (calculator.calculate(input, trajectory, 0.001) < 0) continue;
        ++checked;
        double const bound = duration_lower_bound(input);
        EXPECT_LE(bound, trajectory.duration * (1.0 + 1e-12)) << "trial " << trial;
        if (bound > 0.8 * trajectory.duration) ++tight;

        // Without its optimisation the calculator stops at every position.
        tervak::Calculator stopping(dof, n);
        stopping.waypoints_calculator.max_global_iterations = 0;
        stopping.waypoints_calculator.max_local_iterations = 0;
        if (stopping.calculate(input, trajectory, 0.001) < 0) continue;
        ++checked_stopping;
        double const stops = duration_lower_bound(input, true);
        EXPECT_LE(stops, trajectory.duration * (1.0 + 1e-12)) << "trial " << trial;
        EXPECT_GE(stops, bound);
        if (stops > 0.98 * trajectory.duration) ++tight_stopping;
    }
    EXPECT_GT(checked, 300);
    // A bound far below every duration would skip nothing.
    EXPECT_GT(tight, checked / 2);
    EXPECT_GT(checked_stopping, 300);
    EXPECT_GT(tight_stopping, checked_stopping * 3 / 4);
}

// Without a jerk limit, the fastest motions are those of velocity and
// acceleration alone.
double const no_jerk = std::numeric_limits<double>::infinity();

TEST(DurationBound, CountsARestAtEveryTurnOfAJoint) {
    // Velocity 1, acceleration 1: one unit from rest to rest takes 2 s, and
    // there and back again twice that.
    EXPECT_NEAR(duration_lower_bound(at_rest({0.0}, {1.0}, {}, 1.0, 1.0, no_jerk)), 2.0, 1e-12);
    EXPECT_NEAR(duration_lower_bound(at_rest({0.0}, {0.0}, {{1.0}}, 1.0, 1.0, no_jerk)), 4.0, 1e-12);
    // Passing through positions on the way costs nothing extra; a short hop
    // never reaches full speed: 2·sqrt(d/a).
    EXPECT_NEAR(duration_lower_bound(at_rest({0.0}, {4.0}, {{1.0}, {3.0}}, 1.0, 1.0, no_jerk)), 5.0, 1e-12);
    EXPECT_NEAR(duration_lower_bound(at_rest({0.0}, {0.25}, {}, 1.0, 1.0, no_jerk)), 1.0, 1e-12);
    // The slowest joint of each section decides it: here the second joint's
    // 3 units at full speed beat the first's rest-to-rest time.
    EXPECT_NEAR(duration_lower_bound(at_rest({0.0, 0.0}, {0.5, 3.0}, {{0.0, 1.5}}, 1.0, 1.0, no_jerk)), 4.0, 1e-12);
    // Joints share the section times: a joint starting from rest in the
    // first section and another coming to rest in the last each need their
    // ramp, 1.5 s for one unit, although each alone takes only 2 s.
    EXPECT_NEAR(duration_lower_bound(at_rest({0.0, 0.0}, {1.0, 1.0}, {{1.0, 0.0}}, 1.0, 1.0, no_jerk)), 3.0, 1e-12);
    // The first joint's turn costs 4 s over both sections, but its first
    // section alone takes 1.5 s from rest, and the second joint's 3 units to
    // rest take 3.5 s in the second.
    EXPECT_NEAR(duration_lower_bound(at_rest({0.0, 0.0}, {0.0, 3.0}, {{1.0, 0.0}}, 1.0, 1.0, no_jerk)), 5.0, 1e-12);
    // Far more positions than any short stretch spans: the whole motion
    // still counts every turn, twenty times one unit from rest to rest.
    std::vector<std::vector<double>> zigzag;
    for (int k = 1; k < 20; ++k) zigzag.push_back({static_cast<double>(k % 2)});
    EXPECT_NEAR(duration_lower_bound(at_rest({0.0}, {0.0}, zigzag, 1.0, 1.0, no_jerk)), 40.0, 1e-9);
    // A longer minimum duration is the bound.
    auto minimum = at_rest({0.0}, {1.0}, {}, 1.0, 1.0, no_jerk);
    minimum.minimum_duration = 7.5;
    EXPECT_DOUBLE_EQ(duration_lower_bound(minimum), 7.5);
}

TEST(DurationBound, CountsTheJerkLimit) {
    // From still to still, a short hop with a low jerk limit never reaches
    // the velocity or acceleration limit: cbrt(32 d / j).
    EXPECT_NEAR(duration_lower_bound(at_rest({0.0}, {1.0}, {}, 100.0, 100.0, 24.0)), std::cbrt(32.0 / 24.0), 1e-12);
    // With an acceleration plateau and a cruise, the fastest motion takes
    // a / j = 0.5 s longer than with jumps in acceleration.
    EXPECT_NEAR(duration_lower_bound(at_rest({0.0}, {10.0}, {}, 1.0, 1.0, 1e12)), 11.0, 1e-9);
    EXPECT_NEAR(duration_lower_bound(at_rest({0.0}, {10.0}, {}, 1.0, 1.0, 2.0)), 11.5, 1e-12);
    // Between: a plateau but no cruise, 2 (u / a + a / j) for the peak
    // speed u with u (u / a + a / j) = d: u = 0.75 and 2.5 s for d = 0.9375.
    EXPECT_NEAR(duration_lower_bound(at_rest({0.0}, {0.9375}, {}, 1.0, 1.0, 2.0)), 2.5, 1e-12);
    // A turn on the way is a rest with any acceleration: the runs to and
    // from it count without the jerk limit, 11 s each.
    EXPECT_NEAR(duration_lower_bound(at_rest({0.0}, {0.0}, {{10.0}}, 1.0, 1.0, 2.0)), 22.0, 1e-9);
    // A generator that stops at the position stops there still: two
    // motions from still to still.
    EXPECT_NEAR(duration_lower_bound(at_rest({0.0}, {0.0}, {{10.0}}, 1.0, 1.0, 2.0), true), 23.0, 1e-9);
}

TEST(DurationBound, IsZeroWhereTheStartOrTargetMoves) {
    auto moving = at_rest({0.0}, {1.0}, {}, 1.0, 1.0, no_jerk);
    moving.current_velocity = {0.5};
    EXPECT_EQ(duration_lower_bound(moving), 0.0);
    moving = at_rest({0.0}, {1.0}, {}, 1.0, 1.0, no_jerk);
    moving.target_velocity = {-0.5};
    EXPECT_EQ(duration_lower_bound(moving), 0.0);
}

// The travel bound holds whatever the ends: through random positions from
// and to moving states (a start beyond the velocity limit and accelerations
// that carry an end's speed further included), the generator never takes
// less; from rest it is the travel at the velocity limit.
TEST(TravelBound, NeverExceedsTheGeneratorsDurationWithMovingEnds) {
    PandaDraws draws(11);
    std::size_t const dof = draws.dof;
    auto uniform = [&](double from, double to) { return draws.uniform(from, to); };
    auto draw = [&] { return draws.position(0.5); };
    int checked = 0;
    for (int trial = 0; trial < 200; ++trial) {
        std::size_t const n = static_cast<std::size_t>(trial % 3);
        std::vector<std::vector<double>> through;
        for (std::size_t k = 0; k < n; ++k) through.push_back(draw());
        auto input = at_rest(draw(), draw(), through, 1.0, 1.0, 1.0);
        draws.limit(input);
        for (std::size_t j = 0; j < dof; ++j) {
            double const v = input.max_velocity[j];
            double const a = input.max_acceleration[j];
            input.current_velocity[j] = uniform(-1.0, 1.0) * v * (trial % 4 == 3 ? 1.3 : 0.9);
            input.current_acceleration[j] = uniform(-0.5, 0.5) * a;
            if (trial % 2 == 1) {
                input.target_velocity[j] = uniform(-0.5, 0.5) * v;
                input.target_acceleration[j] = uniform(-0.2, 0.2) * a;
            }
        }
        tervak::Calculator calculator(dof, n);
        tervak::Trajectory trajectory(dof, n);
        if (calculator.calculate(input, trajectory, 0.001) < 0) continue;
        ++checked;
        EXPECT_LE(travel_lower_bound(input), trajectory.duration * (1.0 + 1e-12)) << "trial " << trial;
    }
    EXPECT_GT(checked, 100);
    EXPECT_NEAR(travel_lower_bound(at_rest({0.0, 0.0}, {3.0, -1.0}, {{1.0, 1.0}}, 2.0, 1.0, 1.0)), 1.5, 1e-12);
}

}  // namespace
}  // namespace velkor
