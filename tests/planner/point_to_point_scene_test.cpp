// Point-to-point planning in the scenes: a free straight line is taken
// directly, detours are found and pass the independent checker, and invalid
// requests are refused with the planner's messages.
//
// Plans are made with the planning margin on the layouts' obstacles and
// checked against the exact geometry. The optimisation stops after 64
// candidates without improvement (instead of 1024): these tests ask for
// valid trajectories, not for the shortest ones.

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <velkor/error.hpp>
#include <velkor/planner.hpp>

#include "support/env_guard.hpp"
#include "support/error_of.hpp"
#include "support/scenes/scene.hpp"
#include "support/trajectory_validity.hpp"

namespace velkor::scenes {
namespace {

using velkor::testing::check_trajectory_validity;
using velkor::testing::EnvGuard;
using velkor::testing::expect_error;

std::string joined(std::vector<std::string> const& faults) {
    std::string text;
    for (auto const& line : faults) text += line + "\n";
    return text;
}

// A scene as planned in (with the margin) and as checked (without).
class PlanningScene {
protected:
    PlanningScene(Arm arm, Layout layout) : scene(make_scene(arm, layout)), padded(make_scene(arm, layout, planning_margin)) {
        planner.max_break_steps = 64;
    }

    // Plans the pair with the margin and checks the result without it.
    std::optional<Trajectory> plan_and_check(JointPair const& pair) {
        auto trajectory = planner.plan(pair.start, pair.goal);
        if (!trajectory) {
            ADD_FAILURE() << pair.name << ": no trajectory";
            return trajectory;
        }
        EXPECT_EQ(planner.last_calculation_result, 0) << pair.name;
        auto const faults = check_trajectory_validity(*trajectory, *scene.environment, scene.robot, pair.start,
                                                      pair.goal, planner.delta_time);
        EXPECT_TRUE(faults.empty()) << pair.name << ":\n" << joined(faults);
        return trajectory;
    }

    EnvGuard no_telemetry{"VELKOR_TELEMETRY", std::nullopt};
    Scene scene;
    Scene padded;
    Planner planner{padded.environment};
    Planner exact_planner{scene.environment};  // for refusals naming the exact obstacles
};

class PointToPointInScenes : public PlanningScene, public ::testing::TestWithParam<std::tuple<Arm, Layout>> {
protected:
    PointToPointInScenes() : PlanningScene(std::get<0>(GetParam()), std::get<1>(GetParam())) {}
};

TEST_P(PointToPointInScenes, AFreeStraightLineIsTakenDirectly) {
    ASSERT_TRUE(plan_and_check(scene.free_pair));
    EXPECT_TRUE(planner.last_intermediate_positions.empty());
}

// The first detour pair of each scene; the benchmark plans them all.
TEST_P(PointToPointInScenes, ADetourGoesAroundTheObstacles) {
    auto const& pair = scene.detour_pairs.front();
    ASSERT_TRUE(plan_and_check(pair)) << pair.name;
    EXPECT_FALSE(planner.last_intermediate_positions.empty()) << pair.name;
}

TEST_P(PointToPointInScenes, AGoalInCollisionIsRefusedNamingBothParties) {
    auto const& c = scene.goal_in_collision;
    expect_error([&] { exact_planner.plan(c.pair.start, c.pair.goal); }, "planner",
                 "Goal state at joint position [" + format_vector(c.pair.goal, 4) +
                     "] is in collision due to obstacles '" + c.link + "' and '" + c.obstacle + "'. ");
    EXPECT_EQ(exact_planner.last_calculation_duration, 0.0);
}

TEST_P(PointToPointInScenes, AStartInCollisionIsRefusedNamingBothParties) {
    auto const& c = scene.goal_in_collision;
    expect_error([&] { exact_planner.plan(c.pair.goal, c.pair.start); }, "planner",
                 "Start state at joint position [" + format_vector(c.pair.goal, 4) +
                     "] is in collision due to obstacles '" + c.link + "' and '" + c.obstacle + "'. ");
}

TEST_P(PointToPointInScenes, AGoalOutsideTheLimitsIsRefused) {
    auto const& pair = scene.goal_outside_limits;
    expect_error([&] { exact_planner.plan(pair.start, pair.goal); }, "planner",
                 "Goal position [" + format_vector(pair.goal, 4) + "] is outside of the robot's limits of [" +
                     format_vector(scene.robot->get_min_position(), 4) + "] and [" +
                     format_vector(scene.robot->get_max_position(), 4) + "].");
}

TEST_P(PointToPointInScenes, AToolPoseOutOfReachIsRefused) {
    expect_error(
        [&] { exact_planner.plan(Point(scene.free_pair.start), Point(CartesianWaypoint(scene.unreachable_pose))); },
        "planner", "Could not find an inverse kinematics for the goal pose.");
}

class PointToPointSeed : public PlanningScene, public ::testing::TestWithParam<Arm> {
protected:
    PointToPointSeed() : PlanningScene(GetParam(), Layout::Boxes) {}
};

TEST_P(PointToPointSeed, TheSameSeedGivesTheSameTrajectory) {
    auto const& pair = scene.detour_pairs.front();
    planner.set_seed(7);
    auto const first = plan_and_check(pair);
    auto const first_positions = planner.last_intermediate_positions;
    planner.set_seed(7);
    auto const second = plan_and_check(pair);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->times, first->times);
    EXPECT_EQ(second->positions, first->positions);
    EXPECT_EQ(planner.last_intermediate_positions, first_positions);
}

INSTANTIATE_TEST_SUITE_P(Boxes, PointToPointSeed, ::testing::Values(Arm::UR5e, Arm::Panda),
                         [](::testing::TestParamInfo<Arm> const& info) { return to_string(info.param); });

// Without margin, every sample the robot is sent must still be free. Here the
// planner's sweeps (from the end of the trajectory back, at T - k h) miss a
// contact of the wrist with the front box at a sample time k h.
TEST(PointToPointWithoutMargin, EverySampleIsFree) {
    EnvGuard no_telemetry{"VELKOR_TELEMETRY", std::nullopt};
    Scene scene = make_scene(Arm::UR5e, Layout::Boxes);
    Planner planner(scene.environment);
    auto const& pair = scene.detour_pairs[1];
    auto const trajectory = planner.plan(pair.start, pair.goal);
    ASSERT_TRUE(trajectory);
    velkor::testing::ValidityTolerances samples_only;
    samples_only.collision_substeps = 1;
    auto const faults = check_trajectory_validity(*trajectory, *scene.environment, scene.robot, pair.start, pair.goal,
                                                  planner.delta_time, samples_only);
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

// The message in full for one scene, as a user reads it.
TEST(PointToPointMessages, AGoalInTheShelfBoard) {
    EnvGuard no_telemetry{"VELKOR_TELEMETRY", std::nullopt};
    Scene scene = make_scene(Arm::UR5e, Layout::Shelf);
    Planner planner(scene.environment);
    try {
        planner.plan(scene.goal_in_collision.pair.start, scene.goal_in_collision.pair.goal);
        FAIL() << "no error";
    } catch (VelkorError const& e) {
        EXPECT_EQ(e.category, "planner");
        EXPECT_EQ(e.message,
                  "Goal state at joint position [0.1242, -0.9681, 1.667, -3.841, -1.695, 1.571] is in collision due "
                  "to obstacles 'wrist3' and 'shelf middle board'. ");
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, PointToPointInScenes,
                         ::testing::Combine(::testing::Values(Arm::UR5e, Arm::Panda),
                                            ::testing::Values(Layout::Shelf, Layout::Boxes, Layout::Cage)),
                         SceneName{});

}  // namespace
}  // namespace velkor::scenes
