// Arms read from their makers' URDF files plan like catalogue arms: around
// a block that stands where the straight joint line would take the flange,
// the planned trajectory passes the independent checker. The arms turn on
// revolute joints only, except the Panda's fingers (prismatic, not driven by
// the chain) and the YuMi description's other arm and grippers, whose joints
// stay at zero.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <velkor/environment/environment.hpp>
#include <velkor/planner.hpp>

#include "support/env_guard.hpp"
#include "support/reference_urdf.hpp"
#include "support/trajectory_validity.hpp"

namespace velkor {
namespace {

struct UrdfPlanRow {
    std::string name;       // of the reference description
    float block;            // edge [m]
    Eigen::Vector3d where;  // the block's centre: the flange at the joints' midpoint
    std::vector<double> start;
    std::vector<double> goal;
};

void PrintTo(UrdfPlanRow const& row, std::ostream* os) { *os << row.name; }

class UrdfArmPlan : public ::testing::TestWithParam<UrdfPlanRow> {};

// The configuration entries that no joint of the arm's chain reads.
std::vector<std::size_t> idle_entries(robots::CustomRobot const& robot) {
    std::vector<std::size_t> idle;
    for (std::size_t e = 0; e < robot.degrees_of_freedom; ++e) {
        auto const& map = robot.map_joints_to_dofs;
        if (std::find(map.begin(), map.end(), static_cast<std::int32_t>(e)) == map.end()) idle.push_back(e);
    }
    return idle;
}

TEST_P(UrdfArmPlan, PlanAroundABlockPassesTheIndependentCheck) {
    testing::EnvGuard no_telemetry{"VELKOR_TELEMETRY", std::nullopt};
    auto const& row = GetParam();
    auto const robot = testing::reference_arm(VELKOR_SOURCE_DIR, row.name);
    auto const environment = std::make_shared<Environment>(robot);
    environment->add_obstacle("floor", Box{3.0f, 3.0f, 0.02f}, Frame::from_translation(0.0, 0.0, -0.011), "888888",
                              0.0f);
    environment->add_obstacle("block", Box{row.block, row.block, row.block},
                              Frame::from_translation(row.where.x(), row.where.y(), row.where.z()), "ff0000", 0.0f);
    ASSERT_FALSE(environment->check_collision(robot, row.start));
    ASSERT_FALSE(environment->check_collision(robot, row.goal));
    std::vector<double> middle(row.start.size());
    for (std::size_t j = 0; j < middle.size(); ++j) middle[j] = 0.5 * (row.start[j] + row.goal[j]);
    ASSERT_TRUE(environment->check_collision(robot, middle));  // the straight line is blocked

    for (unsigned const seed : {1u, 2u}) {
        Planner planner(environment);
        planner.set_seed(seed);
        auto const trajectory = planner.plan(row.start, row.goal);
        ASSERT_TRUE(trajectory) << "seed " << seed;
        auto const faults = testing::check_trajectory_validity(*trajectory, *environment, robot, row.start, row.goal,
                                                               planner.delta_time);
        EXPECT_TRUE(faults.empty()) << "seed " << seed << "\n" << testing::joined_faults(faults);
        // Entries that move nothing of the arm (the Panda's fingers, the YuMi
        // description's other arm and grippers) stay where start and goal have them.
        for (std::size_t const e : idle_entries(*robot)) {
            for (auto const& sample : trajectory->positions) {
                ASSERT_NEAR(sample[e], row.start[e], 1e-12) << "seed " << seed << " entry " << e;
            }
        }
    }
}

// An entry that moves nothing of the arm and differs between start and goal
// goes its straight way there, never back and never beyond: the Panda's
// fingers open while the arm goes around the block.
TEST(UrdfArmPlan, FingersBesideTheChainGoStraightFromStartToGoal) {
    testing::EnvGuard no_telemetry{"VELKOR_TELEMETRY", std::nullopt};
    auto const robot = testing::reference_arm(VELKOR_SOURCE_DIR, "panda");
    auto const environment = std::make_shared<Environment>(robot);
    environment->add_obstacle("block", Box{0.25f, 0.25f, 0.25f}, Frame::from_translation(0.70, 0.05, 0.50), "ff0000",
                              0.0f);
    std::vector<double> const start{-1.6, 0.8, -0.6, -1.0, -2.1, 1.2, 1.9, 0.0, 0.01};
    std::vector<double> const goal{0.8, 0.1, 1.8, -2.1, -1.9, 3.1, -0.5, 0.04, 0.01};
    ASSERT_EQ(idle_entries(*robot), (std::vector<std::size_t>{7, 8}));
    for (unsigned const seed : {1u, 2u, 3u}) {
        Planner planner(environment);
        planner.set_seed(seed);
        auto const trajectory = planner.plan(start, goal);
        ASSERT_TRUE(trajectory) << "seed " << seed;
        ASSERT_GT(planner.last_intermediate_positions.size(), 0u) << "seed " << seed;
        double previous = 0.0;
        for (auto const& sample : trajectory->positions) {
            EXPECT_GE(sample[7], previous - 1e-12) << "seed " << seed;
            EXPECT_LE(sample[7], 0.04 + 1e-12) << "seed " << seed;
            EXPECT_NEAR(sample[8], 0.01, 1e-12) << "seed " << seed;
            previous = sample[7];
        }
        EXPECT_NEAR(trajectory->positions.back()[7], 0.04, 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ReferenceUrdf, UrdfArmPlan,
    ::testing::Values(
        UrdfPlanRow{
            "meca500", 0.10f, {0.25, 0.0, 0.30}, {-1.6, 0.8, -0.9, 0.9, -1.4, -1.1}, {1.9, 0.6, -0.5, 1.8, -0.7, -2.0}},
        UrdfPlanRow{"panda",
                    0.25f,
                    {0.70, 0.05, 0.50},
                    {-1.6, 0.8, -0.6, -1.0, -2.1, 1.2, 1.9, 0.0, 0.0},
                    {0.8, 0.1, 1.8, -2.1, -1.9, 3.1, -0.5, 0.0, 0.0}},
        UrdfPlanRow{"iiwa7",
                    0.30f,
                    {0.40, -0.20, 1.15},
                    {-1.6, 0.9, -0.6, 0.7, -2.1, -0.7, 1.9},
                    {0.8, 0.1, 1.8, -0.8, -1.9, 1.3, -0.5}},
        UrdfPlanRow{
            "irb1600", 0.30f, {-0.10, 0.45, 1.45}, {1.9, 0.2, -2.6, -1.0, -0.4, -5.5}, {1.7, 1.5, -2.4, 2.4, 0.8, 4.0}},
        UrdfPlanRow{"yumi_right_arm",
                    0.20f,
                    {0.30, -0.55, 0.80},
                    {-1.1, -1.4, -0.6, -1.8, 2.8, 1.8, -1.3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                    {2.0, -0.2, 1.7, -0.8, 0.0, 0.2, -3.1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
    [](::testing::TestParamInfo<UrdfPlanRow> const& info) { return info.param.name; });

}  // namespace
}  // namespace velkor
