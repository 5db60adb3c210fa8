// Every ortho-parallel catalogue arm plans a joint motion round one obstacle: the box
// stands where the arm's forearm sweeps between start and goal, so the plan
// must leave the straight way. As in the planner's scene tests, the plan keeps
// a centimetre from the box and the independent checker (limits at every
// sample, collisions between samples too) tests it against the box itself.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model_rows.hpp"
#include "support/env_guard.hpp"
#include "support/trajectory_validity.hpp"
#include "velkor/environment/environment.hpp"
#include "velkor/planner.hpp"

namespace velkor::catalogue_test {
namespace {

class CataloguePlan : public ::testing::TestWithParam<ModelRow> {};

TEST_P(CataloguePlan, PlansRoundOneObstacle) {
    auto const& row = GetParam();
    velkor::testing::EnvGuard const no_telemetry{"VELKOR_TELEMETRY", std::nullopt};
    auto const arm = row.make();

    // Start and goal turn joint 1 by 1.5 rad either way from the default position.
    auto start = row.default_position, goal = row.default_position;
    start[0] -= 1.5;
    goal[0] += 1.5;
    arm->forward_position(row.default_position);
    Eigen::Vector3d const tcp = arm->tcp_position().translation();
    // On the way of the forearm: between the elbow and the flange at the default position.
    Eigen::Vector3d const middle = (arm->joint_frames[2].translation() + arm->flange_position().translation()) / 2;
    Frame const where = Frame::from_translation(middle.x(), middle.y(), middle.z());
    float const side = static_cast<float>(0.15 * tcp.head<2>().norm());

    // Planned one centimetre clear of the box, checked against the box itself.
    auto environment = std::make_shared<Environment>(arm);
    environment->add_obstacle("box", Box{side, side, side}, where, "ff0000", 0.0f);
    auto padded = std::make_shared<Environment>(arm);
    padded->add_obstacle("box", Box{side, side, side}, where, "ff0000", 0.01f);
    ASSERT_TRUE(environment->check_collision(arm, row.default_position)) << "the box blocks the straight way";
    ASSERT_FALSE(padded->check_collision(arm, start));
    ASSERT_FALSE(padded->check_collision(arm, goal));

    Planner planner(padded);
    planner.max_break_steps = 64;
    auto const trajectory = planner.plan(start, goal);
    ASSERT_TRUE(trajectory) << "no trajectory";
    EXPECT_EQ(planner.last_calculation_result, 0);
    auto const faults = velkor::testing::check_trajectory_validity(*trajectory, *environment, arm, start, goal,
                                                                   planner.delta_time);
    EXPECT_TRUE(faults.empty()) << velkor::testing::joined_faults(faults);
}

// The arms of the ortho-parallel closed form share one layout (upper arm up,
// forearm out at the default position), for which the box's place is chosen.
std::vector<ModelRow> ortho_parallel_rows() {
    std::vector<ModelRow> rows;
    for (auto const& row : model_rows()) {
        if (row.ik_type == IKType::analytic) rows.push_back(row);
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CataloguePlan, ::testing::ValuesIn(ortho_parallel_rows()), row_name);

}  // namespace
}  // namespace velkor::catalogue_test
