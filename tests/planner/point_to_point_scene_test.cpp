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
// states at its positions anew and none landed on a period. In the last
// three the search's best was free but its stretch, whose first and last
// sections take another way, met a box: the search must accept only
// candidates that are free as they will be sent.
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
        {"fanuc_m_20ib25",
         27,
         {0.82364224835146382, -0.68889948426254044, 0.17202914600289376, 2.2563609398683551, 1.7526249663846856,
          -3.0622208030461726},
         {0, 0, 0, 0, 0, 0},
         {-1.8220398043884418, 0.58364523776202781, 1.9875707698785463, 1.5606680617622959, 0.17095619255803873,
          2.4366943316285328},
         {0.31310525732912747, -0.94678324485853826, 0.97206971904324635, -1.3250367728876102, 0.67487667987636679,
          -2.976293059696498},
         {{0.16519166529178619f, -1.2446201126241301, -0.22830746560094298, 0.96459426947918847},
          {0.32059291005134583f, -0.45379262114116897, 1.1684056796617239, 1.5152746629335754},
          {0.37503212690353394f, 0.65675446142791383, -0.61414766617606054, 1.9392868734681252}}},
        {"fanuc_lr_10ia10",
         31,
         {-0.32071985240212442, 1.3935588848677372, 3.5904734557343363, -1.7028180570088394, -0.66262506239440522,
          -1.6792974091807},
         {0, 0, 0, 0, 0, 0},
         {-0.53094780558530363, -0.48937088556952335, -1.2446177248977526, -2.2998531277185057, -1.1502861282362176,
          2.5705933455494234},
         {0.70871734744190085, -0.52595213306036537, 1.4282377149768233, 1.1515702959257856, -1.342308291547252,
          -0.71363408583781418},
         {{0.27747476100921631f, 0.40350103271909415, 0.56249169858561598, -0.1487901241301938},
          {0.15156072378158569f, 0.15852102732643333, -0.55199720166819499, 0.94068257368073205}}},
        {"yaskawa_gp12",
         18,
         {-0.15709558057809359, 1.1831465190949733, -0.63558502893275381, 1.1384202039437921, 1.4067227160253499,
          -4.9611719168574435},
         {-0.15414501282230592, 0.89357078592743244, 1.2252877362711039, -2.3203767231665564, -2.3646223515677685,
          3.6210428982603395},
         {1.0147897830596078, 1.2259985433811018, -0.80512331585043606, 0.80985202415936941, 0.0024391314002563114,
          -0.47525317368267572},
         {1.2677240193936805, -0.88850834161235759, -0.08429127035326317, 0.93126891269342826, 1.7610355304075305,
          1.4409063141215248},
         {{0.26176664233207703f, 0.92067221195836457, 0.30560391277859705, 0.70857459234733888},
          {0.23916327953338623f, -0.72229432057183696, -0.79473673944831458, 1.2004156193960041}}},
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
