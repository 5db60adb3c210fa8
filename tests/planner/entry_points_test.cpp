/*
 * Checks that planning a motion by its stored name gives the same result as passing the motion
 * object. One motion of each of three types is put in the planner's map and planned both ways from
 * the same joint position, and the two trajectories are compared by their last position and number
 * of samples.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <velkor/motions/linear_path.hpp>
#include <velkor/planner.hpp>

#include "planner/ur5e_scene.hpp"

namespace velkor {
namespace {

using Joints = std::vector<double>;

// A stored motion of every kind plans by name, as when it is passed itself.
TEST(PlanByName, StoredMotionsOfEveryKindPlan) {
    testing::Ur5eScene scene;
    Planner planner(scene.environment);
    Joints const goal{-0.4, -1.8, 1.9, -1.67, -1.57, -0.3};
    Frame const start_pose = scene.arm->calculate_tcp(testing::ur5e_above_table);
    Frame goal_pose = start_pose;
    goal_pose.translation().y() += 0.1;

    LowLevelMotion low("low", scene.arm);
    low.start.position = testing::ur5e_above_table;
    low.goal.position = goal;
    PathFollowingMotion const path("path", scene.arm, std::make_shared<LinearPath>(start_pose, goal_pose), 0.2);
    Motion const joint("joint", scene.arm, testing::ur5e_above_table, goal);

    std::vector<AnyMotion> const kinds{joint, low, path};
    for (auto const& motion : kinds) {
        // The lambda returns a copy of the name, and the const reference keeps that temporary
        // alive for the whole iteration.
        auto const& name = std::visit([](auto const& m) { return m.name; }, motion);
        SCOPED_TRACE(name);
        planner.motions.insert_or_assign(name, motion);
        scene.arm->joint_position = testing::ur5e_above_table;
        auto const by_name = planner.plan(name);
        ASSERT_TRUE(by_name);
        EXPECT_EQ(by_name->motion, name);
        // Set again so that the second plan starts from the same arm state, whatever the first one
        // left there.
        scene.arm->joint_position = testing::ur5e_above_table;
        auto const direct = std::visit([&](auto const& m) { return planner.plan(m); }, motion);
        ASSERT_TRUE(direct);
        // Exact equality is intended: both routes should run the same computation, so no rounding
        // difference is allowed for.
        EXPECT_EQ(by_name->positions.back(), direct->positions.back());
        EXPECT_EQ(by_name->times.size(), direct->times.size());
    }
}

}  // namespace
}  // namespace velkor
