// Arms read from their makers' URDF files plan like catalogue arms: around
// a block that stands where the straight joint line would take the flange,
// the planned trajectory passes the independent checker. The arms turn on
// revolute joints only, except the Panda's fingers (prismatic, not driven by
// the chain) and the YuMi description's other arm and grippers, whose joints
// stay at zero, and the arms on a rail.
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

// Arms on a rail among boxes, the iiwa 7 description with its world joint
// made a rail and a UR5e carried by a linear axis: the straight joint lines
// between their samples are proven free too, as for arms that only turn.
// Planned with their samples alone tested, these motions clipped a box
// between two samples.
TEST(UrdfArmPlan, AnArmOnARailIsFreeBetweenItsSamplesToo) {
    testing::EnvGuard no_telemetry{"VELKOR_TELEMETRY", std::nullopt};
    struct Block {
        float size;
        double x, y, z;
    };
    struct Case {
        std::string robot;
        unsigned seed;
        std::vector<double> start, goal;
        std::vector<Block> blocks;
    };
    std::vector<Case> const cases{
        {"iiwa7_on_rail",
         4016,
         {-0.32847448699148407, 1.3051485103077614, -0.17197455005035178, 1.088065104233479, 1.0926133482543023,
          -0.0272177082061269, 0.76095840746866239, -0.042195543544051528},
         {0.23907743896372269, 1.277688354129376, 0.67835325626202891, 1.584703839125126, 0.46874245043035678,
          0.63158053470202669, -1.6289501205286321, 2.385728911945971},
         {{0.290130585f, 0.16173652426589152, 0.15028828590746701, 0.81131811959375455}}},
        {"iiwa7_on_rail",
         7057,
         {0.60255078564880438, -2.3030072113856379, -0.37146450486283422, 0.14772798697001344, -0.045750558818713483,
          1.2507610188474878, 1.4477512017893988, 1.4187190261812979},
         {0.35404250473920418, -0.56578386717400697, 1.2146858279584523, 1.1383269502632318, -0.60915698772101967,
          -1.9555546029122062, -0.39358457652982071, 0.51562792516112665},
         {{0.172225744f, 0.32783937619782022, 0.10128198676155176, 0.25760146799656636},
          {0.209080473f, 0.14807343521740707, 0.35609328647453786, 0.73934633559789176}}},
        {"UR5e_on_rail",
         1053,
         {0.43585779969633598, -4.0451478131168788, 2.4312459495476881, -1.5510677718783477, -0.98435861216082721,
          -2.9596796407898553, -1.8274761139618683},
         {-0.55231478310221371, -1.4763242038217186, 4.6828313492874196, -2.4929460099134095, 2.0278378695889865,
          -1.6185436437193541, -1.7072853003934636},
         {{0.337461203f, 0.47240705572633795, 0.00044181800221698708, 0.69486519173368222},
          {0.258049875f, 0.72279466677783633, 0.84921579083178877, 0.456926508332821}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.robot + ", seed " + std::to_string(c.seed));
        auto const robot = c.robot == "UR5e_on_rail" ? testing::arm_on_rail(VELKOR_SOURCE_DIR, "universal_ur5e")
                                                     : testing::reference_arm(VELKOR_SOURCE_DIR, c.robot);
        auto const environment = std::make_shared<Environment>(robot);
        for (std::size_t b = 0; b < c.blocks.size(); ++b) {
            Block const& block = c.blocks[b];
            environment->add_obstacle("block " + std::to_string(b), Box{block.size, block.size, block.size},
                                      Frame::from_translation(block.x, block.y, block.z), "ff0000", 0.0f);
        }
        Planner planner(environment);
        planner.set_seed(c.seed);
        auto const trajectory = planner.plan(c.start, c.goal);
        ASSERT_TRUE(trajectory);
        testing::ValidityTolerances finely;
        finely.collision_substeps = 41;
        auto const faults = testing::check_trajectory_validity(*trajectory, *environment, robot, c.start, c.goal,
                                                               planner.delta_time, finely);
        EXPECT_TRUE(faults.empty()) << testing::joined_faults(faults);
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
