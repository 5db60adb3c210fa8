// Random inputs of every kind, each result verified by the independent checker.
#include <gtest/gtest.h>

#include <random>

#include "trajectory_checker.hpp"
#include "velkor/tervak/tervak.hpp"

namespace velkor::tervak {
namespace {

// The name both labels the test instance and seeds its generator, so renaming a category changes
// its inputs.
struct Category {
    char const* name;
    testing::RandomInputOptions options;
    int count;
};

// Sets the range of degrees of freedom and switches all seven optional features on or off
// together; with() then enables a single one on top of the all-off base.
testing::RandomInputOptions only(std::size_t min_dofs, std::size_t max_dofs, bool everything) {
    testing::RandomInputOptions o;
    o.min_dofs = min_dofs;
    o.max_dofs = max_dofs;
    o.allow_brake = everything;
    o.allow_asymmetric = everything;
    o.allow_velocity_control = everything;
    o.allow_disabled = everything;
    o.allow_discrete = everything;
    o.allow_minimum_duration = everything;
    o.allow_moving_target = everything;
    return o;
}

class RandomInputs : public ::testing::TestWithParam<Category> {};

TEST_P(RandomInputs, EveryResultIsValid) {
    auto const& category = GetParam();
    // Seeding from the name makes a category's inputs independent of which other categories run
    // and in what order.
    std::mt19937_64 rng(std::hash<std::string>{}(category.name));
    const double delta_time = 0.01;
    int calculated = 0;
    for (int k = 0; k < category.count; ++k) {
        bool discrete = false;
        const InputParameter input = testing::random_input(rng, category.options, discrete);
        const std::size_t n = input.degrees_of_freedom;
        Tervak tervak{Calculator(n), 0, n, delta_time};
        // Random inputs may be invalid; these are skipped and not counted, so an error from the
        // calculation below is a real failure.
        if (!tervak.is_input_valid(input, false, true)) {
            continue;
        }
        Trajectory trajectory(n);
        const int status = tervak.calculator.calculate(input, trajectory, delta_time);
        ASSERT_EQ(status, Success) << testing::describe(input);
        const auto faults = testing::check_trajectory(input, trajectory, delta_time, {400});
        ASSERT_TRUE(faults.empty()) << faults.front() << "\n" << testing::describe(input);
        ++calculated;
    }
    // Guards against passing because nearly everything was skipped: with a count of 3000, more
    // than 2700 inputs must have been calculated.
    EXPECT_GT(calculated, category.count * 9 / 10);
}

// The options are taken by value, so the flag is set on a copy; the member pointer lets one helper
// serve all the boolean options.
testing::RandomInputOptions with(testing::RandomInputOptions o, bool testing::RandomInputOptions::*flag) {
    o.*flag = true;
    return o;
}

// The last argument turns the category name into the test name, so names must be unique and made
// of letters, digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Categories, RandomInputs,
    ::testing::Values(Category{"OneDofRestTargets", only(1, 1, false), 3000},
                      Category{"OneDofMovingTargets", with(only(1, 1, false), &testing::RandomInputOptions::allow_moving_target), 3000},
                      Category{"OneDofBrakes", with(only(1, 1, false), &testing::RandomInputOptions::allow_brake), 3000},
                      Category{"AsymmetricLimits", with(only(1, 7, false), &testing::RandomInputOptions::allow_asymmetric), 1500},
                      Category{"VelocityControl", with(only(1, 7, false), &testing::RandomInputOptions::allow_velocity_control), 1500},
                      Category{"DiscreteDurations", with(only(1, 7, false), &testing::RandomInputOptions::allow_discrete), 1500},
                      Category{"MinimumDurations", with(only(1, 7, false), &testing::RandomInputOptions::allow_minimum_duration), 1500},
                      Category{"DisabledDofs", with(only(2, 7, false), &testing::RandomInputOptions::allow_disabled), 1500},
                      Category{"Everything", only(1, 7, true), 4000}),
    [](auto const& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkor::tervak
