// Trajectories through intermediate positions, with and without optimisation.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "trajectory_checker.hpp"
#include "velkor/tervak/tervak.hpp"

namespace velkor::tervak {
namespace {

// Rounded or minimum durations would hide the differences between stopping and optimised results
// that the tests below compare. As discrete durations are off, callers do not read the flag that
// random_input hands back.
testing::RandomInputOptions waypoint_options(std::size_t count) {
    testing::RandomInputOptions o;
    o.intermediate_positions = count;
    o.allow_velocity_control = false;
    o.allow_discrete = false;
    o.allow_minimum_duration = false;
    return o;
}

// Whether the generator takes the input (its target state checked).
bool accepted(InputParameter const& input) {
    const std::size_t n = input.degrees_of_freedom;
    const std::size_t count = input.intermediate_positions.size();
    // Sized for exactly this input, so the check runs with the same numbers of DOFs and
    // intermediate positions as calculate() below.
    Tervak tervak{Calculator(n, count), count, n, 0.01};
    return tervak.is_input_valid(input, false, true);
}

// A random input through `count` intermediate positions, when the generator takes it.
std::optional<InputParameter> random_waypoint_input(std::mt19937_64& rng, std::size_t count) {
    bool discrete = false;
    InputParameter input = testing::random_input(rng, waypoint_options(count), discrete);
    // A refused draw has still advanced the random engine. Callers skip it and draw again, and the
    // sequence of inputs stays fixed by the seed.
    if (!accepted(input)) {
        return std::nullopt;
    }
    return input;
}

// Runs one calculation on a new calculator, so nothing carries over between calls. The budget
// bounds both the global and the local iterations: 0 leaves the trajectory stopping at every
// intermediate position, larger values let the optimiser work. The trajectory is replaced by one
// of the right size, so callers may pass an empty or a used one. Without a start the optimisation
// begins from rest.
int calculate(InputParameter const& input, Trajectory& trajectory, std::size_t budget,
              IntermediateStates const* start = nullptr) {
    const std::size_t n = input.degrees_of_freedom;
    const std::size_t waypoints = input.intermediate_positions.size();
    Calculator calculator(n, waypoints);
    calculator.waypoints_calculator.max_global_iterations = budget;
    calculator.waypoints_calculator.max_local_iterations = budget;
    trajectory = Trajectory(n, waypoints);
    return calculator.calculate(input, trajectory, 0.01, start);
}

// Every number of a trajectory, as bits.
std::vector<std::uint64_t> bits_of(Trajectory const& trajectory) {
    std::vector<std::uint64_t> bits{std::bit_cast<std::uint64_t>(trajectory.duration)};
    // Generic, because it is handed both the vectors of the trajectory and the phase tables of a
    // profile.
    auto add = [&](auto const& values) {
        for (double x : values) {
            bits.push_back(std::bit_cast<std::uint64_t>(x));
        }
    };
    add(trajectory.cumulative_times);
    for (auto const& section : trajectory.profiles) {
        for (Profile const& P : section) {
            add(P.t);
            add(P.j);
            add(P.a);
            add(P.v);
            add(P.p);
            add(std::vector<double>{P.pf, P.vf, P.af, P.brake.duration});
            add(P.brake.t);
            add(P.brake.j);
        }
    }
    return bits;
}

// The parameter is the number of intermediate positions.
class RandomWaypoints : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RandomWaypoints, EveryResultIsValidAndOptimisationNeverLengthens) {
    const std::size_t count = GetParam();
    // Each count has its own fixed seed, so a failure comes back on the next run.
    std::mt19937_64 rng(100 + count);
    int calculated = 0;
    for (int k = 0; k < 120; ++k) {
        const auto drawn = random_waypoint_input(rng, count);
        if (!drawn) {
            continue;
        }
        InputParameter const& input = *drawn;
        const std::size_t n = input.degrees_of_freedom;
        Trajectory stopping;
        // An input that passed validation must also be calculated; a failure here is a fault, not
        // a reason to skip the case.
        ASSERT_EQ(calculate(input, stopping, 0), Success) << testing::describe(input);
        auto faults = testing::check_trajectory(input, stopping, 0.01, {600});
        // The streamed text is evaluated only when the assertion fails, so front() is not called
        // on an empty list.
        ASSERT_TRUE(faults.empty()) << faults.front() << "\n" << testing::describe(input);

        // Without optimisation the trajectory stops at every intermediate position.
        std::vector<std::vector<double>> velocities, accelerations;
        stopping.get_intermediate_states(velocities, accelerations);
        ASSERT_EQ(velocities.size(), count);
        for (std::size_t w = 0; w < count; ++w) {
            for (std::size_t i = 0; i < n; ++i) {
                // Disabled DOFs are left out, since they need not come to rest at the intermediate
                // positions.
                if (input.enabled[i]) {
                    EXPECT_NEAR(velocities[w][i], 0.0, 1e-8);
                    EXPECT_NEAR(accelerations[w][i], 0.0, 1e-10);
                }
            }
        }

        Trajectory optimised;
        ASSERT_EQ(calculate(input, optimised, 96), Success) << testing::describe(input);
        faults = testing::check_trajectory(input, optimised, 0.01, {600});
        ASSERT_TRUE(faults.empty()) << faults.front() << "\n" << testing::describe(input);
        // The relative part of the tolerance covers rounding in long durations, the absolute part
        // durations close to zero.
        EXPECT_LE(optimised.duration, stopping.duration * (1 + 1e-12) + 1e-12) << testing::describe(input);
        ++calculated;
    }
    // Keeps the test from passing on skipped draws alone: more than 80 of the 120 must have been
    // calculated.
    EXPECT_GT(calculated, 80);
}

// The optimisation may start from given states at the intermediate
// positions (a search starts it from the trajectory through nearby
// positions). From the states of its own result it keeps that duration or
// shortens it; from the states of another input's result (positions moved,
// limits lowered, so that states may lie beyond them) the result is valid;
// a start of another size, or of states that are no numbers, is a start
// from rest.
TEST_P(RandomWaypoints, AStartFromGivenStatesGivesAValidResult) {
    const std::size_t count = GetParam();
    std::mt19937_64 rng(300 + count);
    std::uniform_real_distribution<double> nudge(-0.1, 0.1);
    int calculated = 0;
    for (int k = 0; k < 80; ++k) {
        const auto drawn = random_waypoint_input(rng, count);
        if (!drawn) {
            continue;
        }
        InputParameter const& input = *drawn;
        Trajectory cold;
        if (calculate(input, cold, 8) != Success) {
            continue;
        }
        IntermediateStates own;
        // A copy of the states at the section seams, which stays usable while the trajectories are
        // calculated anew.
        cold.get_intermediate_states(own.velocities, own.accelerations);
        Trajectory warm;
        ASSERT_EQ(calculate(input, warm, 8, &own), Success) << testing::describe(input);
        auto faults = testing::check_trajectory(input, warm, 0.01, {600});
        ASSERT_TRUE(faults.empty()) << faults.front() << "\n" << testing::describe(input);
        EXPECT_LE(warm.duration, cold.duration * (1 + 1e-12) + 1e-12) << testing::describe(input);

        // Each coordinate moves by up to 0.1 and the maximum limits drop to 70 %, while explicit
        // minimum and per-section limits stay. A state with velocity 0.9 that was fine under a
        // limit of 1 now lies beyond 0.7, and the calculation has to cope with such a start.
        InputParameter moved = input;
        for (auto& position : moved.intermediate_positions) {
            for (double& q : position) {
                q += nudge(rng);
            }
        }
        for (double& v : moved.max_velocity) {
            v *= 0.7;
        }
        for (double& a : moved.max_acceleration) {
            a *= 0.7;
        }
        // Lower limits can put the target state out of reach, so the changed input is validated
        // again.
        if (accepted(moved)) {
            const int status = calculate(moved, warm, 8, &own);
            if (status == Success) {
                faults = testing::check_trajectory(moved, warm, 0.01, {600});
                ASSERT_TRUE(faults.empty()) << faults.front() << "\n" << testing::describe(moved);
            } else {
                Trajectory from_rest;
                // A failure is accepted only if it belongs to the input: a start from rest must
                // end with the same status. The given states may not turn a solvable input into a
                // failing one.
                EXPECT_EQ(calculate(moved, from_rest, 8), status) << testing::describe(moved);
            }
        }

        // One row too few for the intermediate positions. The count is at least 1, so there is a
        // row to remove.
        IntermediateStates shorter = own;
        shorter.velocities.pop_back();
        shorter.accelerations.pop_back();
        IntermediateStates no_numbers = own;
        for (auto* rows : {&no_numbers.velocities, &no_numbers.accelerations}) {
            for (auto& row : *rows) {
                std::fill(row.begin(), row.end(), std::nan(""));
            }
        }
        for (IntermediateStates const* start : {&shorter, &no_numbers}) {
            ASSERT_EQ(calculate(input, warm, 8, start), Success);
            // Equality to the last bit shows that an unusable start is dropped as a whole and
            // leaves no trace in the optimisation, which then repeats the cold run with the same
            // budget of 8.
            EXPECT_EQ(bits_of(warm), bits_of(cold)) << testing::describe(input);
        }
        ++calculated;
    }
    EXPECT_GT(calculated, 50);
}

// Both parameterised tests run once for each of these counts, eight runs in total.
INSTANTIATE_TEST_SUITE_P(IntermediatePositions, RandomWaypoints, ::testing::Values(1, 2, 3, 5));

// Each section of a stopping trajectory is the synchronised time-optimal
// rest-to-rest motion between its two positions: the same duration as a
// separate state-to-state calculation.
TEST(Waypoints, StoppingSectionsEqualStateToStateMotions) {
    std::mt19937_64 rng(8);
    for (int k = 0; k < 50; ++k) {
        testing::RandomInputOptions o = waypoint_options(2);
        o.allow_brake = false;
        o.allow_moving_target = false;
        o.allow_disabled = false;
        o.allow_asymmetric = false;
        bool discrete = false;
        InputParameter input = testing::random_input(rng, o, discrete);
        // The random input may start in motion, which would make the first section something other
        // than a rest-to-rest motion.
        input.current_velocity.assign(input.degrees_of_freedom, 0.0);
        input.current_acceleration.assign(input.degrees_of_freedom, 0.0);
        input.synchronization = Synchronization::Time;
        // The separate calculations have a single section and one synchronisation for all DOFs.
        // Limits given per section or modes given per DOF would make the two sides solve different
        // problems.
        input.per_dof_synchronization.reset();
        input.per_section_max_velocity.reset();
        input.per_section_max_jerk.reset();
        Trajectory trajectory;
        ASSERT_EQ(calculate(input, trajectory, 0), Success);

        // Start, two intermediate positions and target: four points that bound three sections.
        std::vector<std::vector<double>> positions{input.current_position};
        for (auto const& p : input.intermediate_positions) {
            positions.push_back(p);
        }
        positions.push_back(input.target_position);
        double start = 0.0;
        for (std::size_t section = 0; section + 1 < positions.size(); ++section) {
            InputParameter single = input;
            single.intermediate_positions.clear();
            single.current_position = positions[section];
            single.target_position = positions[section + 1];
            Trajectory reference(input.degrees_of_freedom);
            Calculator calculator(input.degrees_of_freedom);
            ASSERT_EQ(calculator.calculate(single, reference, 0.01), Success);
            // The cumulative times count from the start of the whole trajectory, so the end of the
            // previous section is subtracted to get this one's duration.
            EXPECT_NEAR(trajectory.cumulative_times[section] - start, reference.duration, 1e-9);
            start = trajectory.cumulative_times[section];
        }
    }
}

TEST(Waypoints, PerSectionVelocityLimitApplies) {
    InputParameter input(1, 1);
    input.max_velocity = {2};
    input.min_velocity = std::vector<double>{-2};
    input.max_acceleration = {1};
    input.max_jerk = {1};
    input.target_position = {20};
    input.intermediate_positions = {{10}};
    // The tighter first entry must win over the general limit of 2. At speed 1 each ramp covers a
    // distance of 1, which leaves 8 of the 10 for the cruise. At speed 2 a ramp would take 3 s and
    // cover 3, leaving 4 for a cruise of 2 s, and the section would end after 8 s instead of 12.
    input.per_section_max_velocity = std::vector<std::vector<double>>{{1}, {2}};
    Trajectory trajectory;
    ASSERT_EQ(calculate(input, trajectory, 0), Success);
    const auto faults = testing::check_trajectory(input, trajectory, 0.01);
    EXPECT_TRUE(faults.empty()) << faults.front();
    // The first section cruises at 1: 2 s each way to reach it and back, 8 s of cruise.
    EXPECT_NEAR(trajectory.cumulative_times[0], 12.0, 1e-9);
}

TEST(Waypoints, OptimisationShortensOnAverage) {
    double gain_sum = 0.0;
    int cases = 0;
    for (std::size_t count = 1; count <= 5; ++count) {
        std::mt19937_64 rng(500 + count);
        for (int k = 0; k < 40; ++k) {
            testing::RandomInputOptions o = waypoint_options(count);
            o.allow_brake = false;
            bool discrete = false;
            const InputParameter input = testing::random_input(rng, o, discrete);
            const std::size_t n = input.degrees_of_freedom;
            Tervak tervak{Calculator(n, count), count, n, 0.01};
            if (!tervak.is_input_valid(input, false, true)) {
                continue;
            }
            Trajectory stopping, optimised;
            ASSERT_EQ(calculate(input, stopping, 0), Success);
            ASSERT_EQ(calculate(input, optimised, 96), Success);
            // The relative gain of one input: 10 s stopping and 8 s optimised count as 0.2. A
            // single input may gain nothing; only the mean has to be positive.
            gain_sum += 1 - optimised.duration / stopping.duration;
            ++cases;
        }
    }
    // With no accepted input this is 0/0, a NaN, and the final comparison fails rather than
    // passing on an empty sample.
    const double mean_gain = gain_sum / cases;
    RecordProperty("mean_duration_gain_percent", std::to_string(100 * mean_gain));
    std::cout << "mean duration gain of the optimiser: " << 100 * mean_gain << " % over " << cases << " cases\n";
    EXPECT_GT(mean_gain, 0.0);
}

// The calculator keeps blocks between the trials of an optimisation; none of
// them may carry over into the next calculation. Near-copies of an input (the
// same positions under other limits, or with a DOF switched off) are the
// cases where a leftover block would fit the boundaries.
TEST(Waypoints, ACalculatorsResultDoesNotDependOnItsHistory) {
    constexpr std::size_t dofs = 4;
    constexpr std::size_t most_waypoints = 4;
    std::mt19937_64 rng(2024);
    std::vector<InputParameter> table;
    // The counts go up and down, so the reused calculator moves between fewer and more sections
    // than it handled before. Each count adds four entries, 24 in all.
    for (std::size_t count : {3, 1, 4, 2, 3, 2}) {
        testing::RandomInputOptions o = waypoint_options(count);
        o.min_dofs = dofs;
        o.max_dofs = dofs;
        bool discrete = false;
        const InputParameter input = testing::random_input(rng, o, discrete);
        table.push_back(input);
        InputParameter slower = input;
        for (double& j : slower.max_jerk) {
            j *= 0.5;
        }
        for (double& v : slower.max_velocity) {
            v *= 0.8;
        }
        table.push_back(slower);
        // The same input again right after its slower copy: blocks kept from the lower limits
        // would fit its positions but give other durations.
        table.push_back(input);
        InputParameter fewer = input;
        // Flips the DOF, so it is switched on if the random input had it off.
        fewer.enabled[1] = !fewer.enabled[1];
        table.push_back(fewer);
    }
    Tervak tervak{Calculator(dofs, most_waypoints), most_waypoints, dofs, 0.01};
    // Lives through the whole table, whereas the calculator it is compared with is built anew for
    // each case. Both keep their default iteration limits.
    Calculator reused(dofs, most_waypoints);
    int optimised = 0;
    for (std::size_t c = 0; c < table.size(); ++c) {
        InputParameter const& input = table[c];
        if (!tervak.is_input_valid(input, false, true)) {
            continue;
        }
        Calculator fresh(dofs, most_waypoints);
        Trajectory expected(dofs, most_waypoints);
        Trajectory got(dofs, most_waypoints);
        const int expected_status = fresh.calculate(input, expected, 0.01);
        // Cases that fail run on the reused calculator as well, so what a failed calculation
        // leaves behind is part of the history under test. Their trajectories are not compared,
        // only the status.
        ASSERT_EQ(reused.calculate(input, got, 0.01), expected_status) << "case " << c;
        if (expected_status != Success) {
            continue;
        }
        EXPECT_EQ(bits_of(got), bits_of(expected)) << "case " << c << "\n" << testing::describe(input);
        ++optimised;
    }
    EXPECT_GT(optimised, 16);
}

TEST(Waypoints, GivenIntermediateStates) {
    InputParameter input(2, 1);
    input.max_velocity = {1, 1};
    input.max_acceleration = {1, 1};
    input.max_jerk = {1, 1};
    input.target_position = {3, -2};
    input.intermediate_positions = {{1, -1}};
    Calculator calculator(2, 1);
    Trajectory trajectory(2, 1);
    // Calls the waypoint calculation directly with fixed states, one row for each intermediate
    // position and one column for each DOF. These are met as given, not used as a starting point
    // for an optimisation.
    const int status = calculator.waypoints_calculator.calculate(input, {{0.3, -0.2}}, {{0.0, 0.1}}, trajectory);
    ASSERT_EQ(status, Success);
    std::vector<std::vector<double>> v, a;
    trajectory.get_intermediate_states(v, a);
    EXPECT_NEAR(v[0][0], 0.3, 1e-8);
    EXPECT_NEAR(a[0][1], 0.1, 1e-10);
    EXPECT_TRUE(testing::check_trajectory(input, trajectory, 0.01).empty());
    // Missing rows are an error here, unlike the optional start of an optimisation, where a wrong
    // size falls back to rest.
    EXPECT_EQ(calculator.waypoints_calculator.calculate(input, {}, {}, trajectory), InvalidInput);
}

}  // namespace
}  // namespace velkor::tervak
