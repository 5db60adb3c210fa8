// A quick plan for each catalogue model of the later additions: the robot
// made by its model key stands on a floor beside a post, and the planned
// trajectory passes the independent checker.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <velkor/environment/environment.hpp>
#include <velkor/planner.hpp>
#include <velkor/robots/robot.hpp>

#include "support/env_guard.hpp"
#include "support/trajectory_validity.hpp"

namespace velkor {
namespace {

// Both vectors hold one position per joint in the model's joint order, so their length must fit
// the model: six values for universal_ur10, fourteen for abb_yumi_irb14000.
struct PlanRow {
    std::string model;
    std::vector<double> start;
    std::vector<double> goal;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// PlanRow; a failing row is then shown by its model instead of as raw bytes.
void PrintTo(PlanRow const& row, std::ostream* os) { *os << row.model; }

class CataloguePlan : public ::testing::TestWithParam<PlanRow> {};

TEST_P(CataloguePlan, PlanPassesTheIndependentCheck) {
    testing::EnvGuard no_telemetry{"VELKOR_TELEMETRY", std::nullopt};
    auto const& row = GetParam();
    auto const robot = Robot::from_model(row.model);
    auto const environment = std::make_shared<Environment>(robot);
    environment->add_obstacle("floor", Box{3.0f, 3.0f, 0.02f}, Frame::from_translation(0.0, 0.0, -0.02), "888888",
                              0.0f);
    environment->add_obstacle("post", Box{0.1f, 0.1f, 0.6f}, Frame::from_translation(-0.7, -0.7, 0.3), "ff0000", 0.0f);
    // A row whose start or goal already collides ends the test here, so a later failure is about
    // planning and not about the row's own positions.
    ASSERT_FALSE(environment->check_collision(robot, row.start));
    ASSERT_FALSE(environment->check_collision(robot, row.goal));

    Planner planner(environment);
    // The fixed seed is set before the only plan call, so that a failure can be repeated with the
    // same seed.
    planner.set_seed(3);
    auto const trajectory = planner.plan(row.start, row.goal);
    // This has to be fatal, since the checker dereferences the trajectory next.
    ASSERT_TRUE(trajectory);
    // The ends are checked against the row's own start and goal, not against the trajectory's
    // first and last samples, which would agree with themselves.
    auto const faults =
        testing::check_trajectory_validity(*trajectory, *environment, robot, row.start, row.goal, planner.delta_time);
    EXPECT_TRUE(faults.empty()) << testing::joined_faults(faults);
}

// A quarter turn in radians, pi / 2.
constexpr double quarter = 1.5707963267948966;

// The last argument names each test after its model, as in
// Catalogue/CataloguePlan.PlanPassesTheIndependentCheck/kuka_iiwa7. GoogleTest needs these names
// unique, so a second row for the same model would need a different suffix.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, CataloguePlan,
    ::testing::Values(
        PlanRow{"universal_ur10", {0, -quarter, quarter, -quarter, -quarter, 0}, {1.2, -1.2, 1.2, -quarter, -quarter, 0.5}},
        PlanRow{"universal_ur10e", {0, -quarter, quarter, -quarter, -quarter, 0}, {1.2, -1.2, 1.2, -quarter, -quarter, 0.5}},
        PlanRow{"universal_ur20", {0, -quarter, quarter, -quarter, -quarter, 0}, {1.2, -1.2, 1.2, -quarter, -quarter, 0.5}},
        PlanRow{"yaskawa_hc10", {0, 0, 0, 0, 0, 0}, {1.0, 0.3, -0.2, 0.5, -0.5, 0.3}},
        PlanRow{"ufactory_xarm7", {0, 0, 0, quarter, 0, quarter, 0}, {1.0, 0.3, 0, 1.9, 0, 1.2, 0.5}},
        PlanRow{"kinova_gen3_7dof", {0, 0, 0, quarter, 0, 0, 0}, {1.0, 0.4, 0, 1.8, 0, 0.6, 0}},
        PlanRow{"kuka_iiwa7", {0, 0, 0, -quarter, 0, quarter, 0}, {1.0, 0.4, 0, -1.4, 0, 1.2, 0}},
        PlanRow{"abb_yumi_irb14000_arm", {0, 0, 0, 0, 0, 0, 0}, {0.8, -0.6, 0, 0.5, 0, 0.5, 0}},
        // Both arms together: 14 joints, the left arm's first.
        PlanRow{"abb_yumi_irb14000",
                {0.8, 0, 0, 0, 0, 0, 0, -0.8, 0, 0, 0, 0, 0, 0},
                {1.0, -0.8, 0, 0.4, 0, 0.6, 0, -1.0, -0.8, 0, 0.4, 0, 0.6, 0}}),
    [](::testing::TestParamInfo<PlanRow> const& info) { return info.param.model; });

}  // namespace
}  // namespace velkor
