/*
 * Tests how a Planner is constructed, how it takes settings from environment variables and how it
 * draws random numbers. Construction checks the control period and the robots, and the tests fix
 * which of the two errors is reported when both apply. Without an explicit period, one is derived
 * from the fastest robot. The random tests compare the planner with values worked out
 * independently; since each draw advances the state, the order of the calls matters there.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <velkor/control_period.hpp>
#include <velkor/error.hpp>
#include <velkor/parallelization.hpp>
#include <velkor/planner.hpp>

#include "support/env_guard.hpp"
#include "support/error_of.hpp"
#include "support/temp_folder.hpp"
#include "support/test_arm.hpp"

namespace velkor {
namespace {

using velkor::testing::EnvGuard;
using velkor::testing::expect_error;
using velkor::testing::test_arm;

std::string const delta_time_message = "Please specify a valid 'delta_time' parameter for the control rate.";
std::string const robot_message = "Please pass a valid 'robot' to the planner.";

// An environment that exists but holds no robot, as opposed to the null pointers used further
// down. The set type is spelled out because make_shared cannot deduce a bare {}.
std::shared_ptr<Environment> no_robots() { return std::make_shared<Environment>(std::set<std::shared_ptr<Robot>>{}); }

// Telemetry stays off whatever the caller's environment says, and its folder
// lies in a temporary directory of the case's own.
class PlannerTest : public ::testing::Test {
protected:
    // Declared before the guard that uses its path. A planner with telemetry enabled puts its log
    // in the velkor folder below this directory.
    velkor::testing::TempFolder temp;
    EnvGuard temporary_directory{"TMPDIR", temp.path().string()};
    EnvGuard no_telemetry{"VELKOR_TELEMETRY", std::nullopt};
};

TEST_F(PlannerTest, DeltaTimeMustLieWithinTheAcceptedRange) {
    auto const environment = std::make_shared<Environment>(test_arm());
    struct Case {
        double delta_time;
        bool accepted;
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    // The accepted range is above 0 and up to 1000 inclusive: 1e-9 and 1000.0 pass, 0.0 and 1000.5
    // do not. NaN needs its own case because its comparisons with numbers are false, so a test for
    // "too small or too large" alone would let it through.
    for (auto const& c : {Case{0.0, false}, Case{1000.5, false}, Case{-0.01, false}, Case{nan, false},
                          Case{inf, false}, Case{1000.0, true}, Case{1e-9, true}, Case{0.004, true}}) {
        SCOPED_TRACE(c.delta_time);
        if (c.accepted) {
            EXPECT_NO_THROW((void)Planner(environment, c.delta_time));
        } else {
            expect_error([&] { (void)Planner(environment, c.delta_time); }, "planner", delta_time_message);
        }
    }
}

TEST_F(PlannerTest, MissingRobotsAreRejectedAfterTheControlPeriod) {
    expect_error([] { (void)Planner(no_robots()); }, "planner", delta_time_message);  // 1 / 0
    expect_error([] { (void)Planner(no_robots(), 0.01); }, "planner", robot_message);
    // Both arguments are wrong here, and the control period is the one reported.
    expect_error([] { (void)Planner(no_robots(), 0.0); }, "planner", delta_time_message);
    expect_error([] { (void)Planner(std::shared_ptr<Environment>(), 0.01); }, "planner", robot_message);
    // Without a period, a null environment gives the robot message, while the empty environment
    // above gives the control period message, since its derived period is infinite.
    expect_error([] { (void)Planner(std::shared_ptr<Environment>()); }, "planner", robot_message);
    expect_error([] { (void)Planner(std::shared_ptr<Robot>()); }, "planner", robot_message);
    expect_error([] { (void)Planner(std::shared_ptr<Robot>(), 0.01); }, "planner", robot_message);
}

TEST_F(PlannerTest, ControlPeriodSuitsTheFastestRobot) {
    EXPECT_DOUBLE_EQ(Planner(test_arm()).delta_time, 0.01);
    EXPECT_DOUBLE_EQ(Planner(test_arm("a", 250.0)).delta_time, 0.004);
    // The period is one over the highest rate: with robots at 500 Hz and at the default 100 Hz it
    // is 1 / 500 = 0.002.
    auto const two = std::make_shared<Environment>(std::set<std::shared_ptr<Robot>>{test_arm("a", 500.0), test_arm("b")});
    EXPECT_DOUBLE_EQ(Planner(two).delta_time, 0.002);
    EXPECT_DOUBLE_EQ(delta_time_from_robots({{"slow", test_arm("slow", 50.0)}}), 0.02);  // 100 Hz is no floor
    EXPECT_TRUE(std::isinf(delta_time_from_robots({})));
}

TEST_F(PlannerTest, ConstructionKeepsTheSceneAndSetsTheDefaults) {
    auto const environment = std::make_shared<Environment>(test_arm());
    Planner planner(environment, 0.005);
    // Compares pointers: the planner shares the caller's environment and does not copy it.
    EXPECT_EQ(planner.environment, environment);
    // The given period wins over the 0.01 that would be derived from this robot, and it is stored
    // unchanged, hence the exact comparison.
    EXPECT_EQ(planner.delta_time, 0.005);
    EXPECT_EQ(planner.last_calculation_result, 0);
    EXPECT_EQ(planner.last_calculation_duration, 0.0);
    EXPECT_EQ(planner.pre_collision_check_resolution, 0.1);
    EXPECT_EQ(planner.pre_minimum_samples, 4096u);
    EXPECT_EQ(planner.initial_pertubation_scale, 0.04);
    EXPECT_EQ(planner.pertubation_change_steps, 256u);
    EXPECT_EQ(planner.pertubation_scale_change, 0.01);
    EXPECT_EQ(planner.max_optimization_steps, 5120u);
    EXPECT_EQ(planner.max_break_steps, 1024u);
    EXPECT_EQ(planner.meaningful_loss_improvement, 0.01);
    EXPECT_FALSE(planner.min_calculation_duration.has_value());
    EXPECT_FALSE(planner.max_calculation_duration.has_value());
    EXPECT_TRUE(planner.last_intermediate_positions.empty());
    EXPECT_FALSE(planner.name.has_value());
    // A logger exists even with telemetry off, so callers can ask it for its state without
    // checking for null.
    ASSERT_TRUE(planner.get_logger());
    EXPECT_FALSE(planner.get_logger()->is_enabled());

    Planner from_robot(test_arm("solo"), 0.01);
    EXPECT_EQ(from_robot.environment->get_robot()->name, "solo");
    EXPECT_EQ(from_robot.environment->get_safety_margin(), 0.0f);
}

TEST_F(PlannerTest, TelemetryFollowsTheEnvironmentVariable) {
    EnvGuard no_upload_program{"PATH", "/nonexistent"};
    for (auto const& [value, enabled] : std::initializer_list<std::pair<char const*, bool>>{{"1", true}, {"0", false}, {"yes", false}}) {
        // Replaces the fixture's setting for one round. Of the three values just "1" enables
        // telemetry; "yes" counts as off.
        EnvGuard telemetry{"VELKOR_TELEMETRY", std::string(value)};
        EXPECT_EQ(Planner(test_arm()).get_logger()->is_enabled(), enabled) << value;
        EXPECT_EQ(std::filesystem::exists(temp / "velkor" / "telemetry.log"), enabled) << value;
        // Without this the log created in the round for "1" would still be there in the next one,
        // and the check that "0" creates none would fail.
        std::filesystem::remove_all(temp / "velkor");
    }
}

TEST_F(PlannerTest, ParallelizationIsReadFromTheEnvironment) {
    struct Case {
        char const* text;
        std::optional<std::int64_t> value;
    };
    // Leading spaces and a sign are accepted and reading stops at the first character that is no
    // digit, so "8x" gives 8 while "x8" gives nothing. The result must fit 32 signed bits:
    // 2147483647 is read, and 2147483648 is rejected, not clamped.
    for (auto const& c : {Case{"8", 8}, Case{"8x", 8}, Case{"  -3", -3}, Case{"+12", 12}, Case{"2147483647", 2147483647},
                          Case{"-2147483648", -2147483648LL}, Case{"2147483648", std::nullopt}, Case{"x8", std::nullopt},
                          Case{"", std::nullopt}, Case{"-", std::nullopt}, Case{"99999999999999999999", std::nullopt}}) {
        EXPECT_EQ(parse_parallelization(c.text), c.value) << c.text;
    }
    {
        EnvGuard variable{"VELKOR_PARALLELIZATION", std::string("6")};
        EXPECT_EQ(Planner(test_arm()).get_parallelization(), 6);
    }
    EnvGuard unreadable{"VELKOR_PARALLELIZATION", std::string("x8")};
    EXPECT_EQ(Planner(test_arm()).get_parallelization(), 1);  // kept: a warning, no error
}

// The minimal-standard engine: a draw gives 48271 x mod (2^31 - 1), and a
// uniform value takes two draws.
double expected_uniform(std::uint64_t state) {
    std::uint64_t const m = 2147483647;
    std::uint64_t const x1 = state * 48271 % m;
    std::uint64_t const x2 = x1 * 48271 % m;
    double const range = 2147483646.0;
    // Less one, the two draws act as digits in base 2^31 - 2, the first being the low one. The
    // second therefore decides nearly all of the value: from state 1 it is about 182605793 /
    // 2147483646 = 0.085.
    return (double(x1 - 1) + double(x2 - 1) * range) / (range * range);
}

TEST_F(PlannerTest, SeedsGiveTheMinimalStandardSequence) {
    Planner planner(test_arm());
    EXPECT_DOUBLE_EQ(planner.random_uniform(0.0, 1.0), expected_uniform(1));  // the default state is 1
    struct Case {
        std::uint32_t seed;
        std::uint64_t state;
    };
    // A seed is reduced modulo 2^31 - 1, and a remainder of 0 becomes 1, because from 0 the engine
    // would yield nothing but zeros. So 0 and 2147483647 both give 1, and 4294967295 = 2 x
    // 2147483647 + 1 leaves 1 by itself.
    for (auto const& c : {Case{0, 1}, Case{2147483647u, 1}, Case{5, 5}, Case{4294967295u, 1}}) {
        planner.set_seed(c.seed);
        EXPECT_DOUBLE_EQ(planner.random_uniform(0.0, 1.0), expected_uniform(c.state)) << c.seed;
    }
    planner.set_seed(5);
    double const u = expected_uniform(5);
    EXPECT_DOUBLE_EQ(planner.random_uniform(-2.0, 4.0), -2.0 + 6.0 * u);
    planner.set_seed();  // from the random device: still a value in range
    double const v = planner.random_uniform(0.0, 1.0);
    EXPECT_GE(v, 0.0);
    EXPECT_LT(v, 1.0);
}

TEST_F(PlannerTest, DrawsAndUniformValuesFromTheDefaultState) {
    // By hand from the state 1: 48271, 48271^2 mod (2^31 - 1) = 182605794, then
    // 1291394886 and 1914720637; u = ((x1 - 1) + (x2 - 1) (2^31 - 2)) / (2^31 - 2)^2.
    Planner planner(test_arm());
    EXPECT_EQ(planner.random_draw(), 48271u);
    EXPECT_EQ(planner.random_draw(), 182605794u);
    // The two raw draws above have advanced the state, so this value is made from the third and
    // fourth: -2 + 6 x 0.8916 is about 3.35.
    EXPECT_DOUBLE_EQ(planner.random_uniform(-2.0, 4.0), -2.0 + 6.0 * 0.8916112773048576);
    planner.set_seed(1);
    EXPECT_DOUBLE_EQ(planner.random_uniform(0.0, 1.0), 0.08503244871743366);
    // The third number of the sequence, which shows that the uniform value before it used up
    // exactly two draws.
    EXPECT_EQ(planner.random_draw(), 1291394886u);
}

}  // namespace
}  // namespace velkor
