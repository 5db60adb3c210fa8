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
#include <vector>

#include <gtest/gtest.h>

#include <velkor/environment/environment.hpp>
#include <velkor/error.hpp>
#include <velkor/motions/motion.hpp>
#include <velkor/planner.hpp>
#include <velkor/robots/robot.hpp>
#include <velkor/targets/waypoint.hpp>

#include "support/env_guard.hpp"
#include "support/error_of.hpp"
#include "support/scenes/scene.hpp"
#include "support/trajectory_validity.hpp"

namespace velkor::scenes {
namespace {

using velkor::testing::check_trajectory_validity;
using velkor::testing::EnvGuard;
using velkor::testing::expect_error;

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
        EXPECT_TRUE(faults.empty()) << pair.name << ":\n" << testing::joined_faults(faults);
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
    EXPECT_TRUE(faults.empty()) << testing::joined_faults(faults);
}

// A motion from a start in motion into a goal in motion hands over at both
// ends, so every step, the last one too, is one control period. These
// requests (catalogue arms among random boxes, a centimetre of margin) ended
// with a shorter last step: one because the stretch of its last period could
// not be certified between samples although the plan it replaced was free
// only at its samples, one because each trial of the stretch optimised the
// states at its positions anew and none landed on a period.
TEST(PointToPointInMotion, EveryStepIsOneControlPeriod) {
    EnvGuard no_telemetry{"VELKOR_TELEMETRY", std::nullopt};
    struct Box {
        float size;
        double x, y, z;
    };
    struct Case {
        std::string model;
        unsigned seed;
        std::vector<double> start, start_velocity, goal, goal_velocity;
        std::vector<Box> boxes;
    };
    std::vector<Case> const cases{
        {"kuka_kr6_r700_sixx",
         3,
         {1.3976856204122527, -1.3419571335672114, 0.051655302210051435, -1.6447719665629357, -1.4446777870555296,
          -0.20301767169989926},
         {0.3769663110668855, -0.69567887292242669, -1.8001279565637998, 0.022536754785954873, 1.4469026170898229,
          -1.2685213900407841},
         {0.1864097736437782, 0.49899286329068326, -0.2167072585765184, -2.3535151305498476, 0.1376766014340971,
          0.15812147235000928},
         {-1.2317596571786322, 0.40429171315105933, 0.32125614723565921, 0.81165556020537011, 1.1928283500376886,
          0.18734960738723419},
         {{0.31173950433731079f, 0.7191281346215479, 0.12323617448219179, 0.11440676378375889},
          {0.22938631474971771f, 0.44166730168756757, -0.055095718132367001, 0.70187344706601551}}},
        {"abb_irb1300_7_14",
         4,
         {-1.8250825613518629, -1.2094525940599221, -3.4060328156773987, -2.0626415781088312, 1.0853886775136017,
          4.5194042263465288},
         {0.39490871503916031, 0.85595020549520473, 0.77920678996725645, -0.77540922832372794, -0.3826786179374988,
          3.1884734878266721},
         {0.5213083190592358, 0.96011094783841533, -1.8478959598116114, 2.3411103567280565, 1.2410190970800485,
          4.0633879295752351},
         {-0.69833334482151976, -0.72523120170841704, 0.43499812012421524, 2.4717481275984161, -1.4440793530347753,
          -1.1996465220349801},
         {{0.29480460286140442f, 0.79862669548497323, 0.77290670319340105, 0.99787848434189197},
          {0.4489491879940033f, -0.30792918660409235, 0.59841600137586715, 0.60241290881189846},
          {0.18311141431331635f, 0.90637103120084428, 1.355936011167421, 1.2362768886619662}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.model);
        auto const arm = Robot::from_model(c.model);
        auto const exact = std::make_shared<Environment>(arm);
        auto const padded = std::make_shared<Environment>(arm);
        for (std::size_t b = 0; b < c.boxes.size(); ++b) {
            Box const& box = c.boxes[b];
            Frame const where = Frame::from_translation(box.x, box.y, box.z);
            std::string const name = "box " + std::to_string(b);
            exact->add_obstacle(name, velkor::Box{box.size, box.size, box.size}, where, "ff0000", 0.0f);
            padded->add_obstacle(name, velkor::Box{box.size, box.size, box.size}, where, "ff0000", 0.01f);
        }
        Planner planner(padded);
        planner.set_seed(c.seed);
        auto const trajectory = planner.plan(
            Motion("hand-over", arm, Waypoint(c.start, c.start_velocity), Waypoint(c.goal, c.goal_velocity)));
        ASSERT_TRUE(trajectory);
        velkor::testing::ValidityTolerances in_motion;
        in_motion.rest_at_start = false;
        in_motion.rest_at_end = false;
        auto const faults =
            check_trajectory_validity(*trajectory, *exact, arm, c.start, c.goal, planner.delta_time, in_motion);
        EXPECT_TRUE(faults.empty()) << testing::joined_faults(faults);
        for (std::size_t j = 0; j < c.goal.size(); ++j) {
            EXPECT_NEAR(trajectory->velocities.front()[j], c.start_velocity[j], 1e-9);
            EXPECT_NEAR(trajectory->velocities.back()[j], c.goal_velocity[j], 1e-9);
        }
    }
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
