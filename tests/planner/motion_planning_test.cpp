#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <velkor/cartesian/linear_section.hpp>
#include <velkor/error.hpp>
#include <velkor/motions/low_level_motion.hpp>
#include <velkor/planner.hpp>
#include <velkor/robots/abb_yumi_irb14000.hpp>
#include <velkor/robots/dual_arm.hpp>
#include <velkor/robots/franka_panda.hpp>
#include <velkor/trainer.hpp>

#include "planner/ur5e_scene.hpp"
#include "support/cartesian_checks.hpp"
#include "support/error_of.hpp"
#include "support/trajectory_validity.hpp"

namespace velkor {
namespace {

using testing::distance_from_segment;
using testing::ur5e_above_table;
using testing::ur5e_right;
using testing::Ur5eScene;
using Joints = std::vector<double>;
using velkor::testing::error_of;
using velkor::testing::expect_error;

Frame const lift = Frame::z(-0.1);  // 10 cm back along the tool axis

LinearSection section_of(Frame const& offset, bool smooth) {
    LinearSection section;
    section.offset = offset;
    section.smooth_transition = smooth;
    return section;
}

// Joint limits at every sample, and joint speeds within the limits between
// samples (a repeated sample at a seam must repeat the position too).
void expect_within_limits(RobotArm const& arm, Trajectory const& t) {
    for (std::size_t k = 0; k < t.positions.size(); ++k) {
        for (std::size_t j = 0; j < t.positions[k].size(); ++j) {
            EXPECT_GE(t.positions[k][j], arm.min_position[j]);
            EXPECT_LE(t.positions[k][j], arm.max_position[j]);
            EXPECT_LE(std::abs(t.velocities[k][j]), arm.max_velocity[j] * (1 + 1e-6)) << "sample " << k;
            if (k + 1 == t.positions.size()) continue;
            double const dt = t.times[k + 1] - t.times[k];
            double const step = t.positions[k + 1][j] - t.positions[k][j];
            ASSERT_GE(dt, 0.0);
            if (dt == 0.0) {
                EXPECT_NEAR(step, 0.0, 1e-9) << "seam at sample " << k;
            } else {
                EXPECT_LE(std::abs(step) / dt, arm.max_velocity[j] * (1 + 1e-6)) << "sample " << k;
            }
        }
    }
}

class JointMotion : public ::testing::Test {
protected:
    JointMotion() { planner.set_seed(3); }

    Ur5eScene scene;
    Planner planner{scene.environment};
};

// Retraction, middle part and approach follow one another: each later piece
// starts in the state of the previous piece's last sample, which is sent once.
TEST_F(JointMotion, RetractionMiddleAndApproachAreJoined) {
    Frame const goal_pose = scene.arm->calculate_tcp(ur5e_right);
    for (bool const smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "smooth transitions" : "resting transitions");
        Motion motion("pick", scene.arm, ur5e_above_table, CartesianWaypoint(goal_pose, ur5e_right));
        motion.linear_retraction = section_of(lift, smooth);
        motion.linear_approach = section_of(lift, smooth);

        // The sections on their own, planned as the motion plans them.
        Trajectory const retraction = motion::plan_linear_section<true>(
            scene.arm, scene.environment, *motion.linear_retraction, ur5e_above_table, planner.delta_time);
        Trajectory const approach = motion::plan_linear_section<false>(
            scene.arm, scene.environment, *motion.linear_approach, ur5e_right, planner.delta_time);

        std::optional<Trajectory> const result = planner.plan(motion);
        ASSERT_TRUE(result);
        Trajectory const& t = *result;
        EXPECT_EQ(t.motion, "pick");
        EXPECT_TRUE(t.id.empty());
        std::size_t const r = retraction.times.size(), a = approach.times.size(), n = t.times.size();
        ASSERT_GT(n, r + a);

        // The retraction comes first, unchanged.
        for (std::size_t k = 0; k < r; ++k) {
            EXPECT_EQ(t.times[k], retraction.times[k]);
            EXPECT_EQ(t.positions[k], retraction.positions[k]);
        }
        // The middle part starts where the retraction ends: the retraction's
        // last sample is the seam, sent once, and the middle part's next
        // sample follows one control period later.
        double const dt = planner.delta_time;
        EXPECT_NEAR(t.times[r] - t.times[r - 1], dt, 1e-12);
        // The approach comes last, shifted by the duration before it; the
        // middle part's last sample is its first state.
        double const approach_start = t.duration - approach.duration;
        EXPECT_NEAR(t.times[n - a], approach_start, 1e-9);
        for (std::size_t k = 0; k < a; ++k) {
            EXPECT_NEAR(t.times[n - a + k], approach.times[k] + approach_start, 1e-9);
            // The goal configuration comes from inverse kinematics here.
            for (std::size_t j = 0; j < 6; ++j) EXPECT_NEAR(t.positions[n - a + k][j], approach.positions[k][j], 1e-6);
        }
        for (std::size_t j = 0; j < 6; ++j) EXPECT_NEAR(t.velocities[n - a][j], approach.velocities.front()[j], 1e-9);
        // No time repeats; every step is one period, the last one too (the
        // sections last whole periods).
        for (std::size_t k = 1; k < n; ++k) EXPECT_NEAR(t.times[k] - t.times[k - 1], dt, 1e-9) << "sample " << k;
        // The durations add up.
        double const middle = t.times[n - a] - t.times[r - 1];
        EXPECT_NEAR(t.duration, retraction.duration + middle + approach.duration, 1e-9);
        EXPECT_DOUBLE_EQ(t.times.back(), t.duration);

        // From the start configuration to the goal pose, within the limits.
        for (std::size_t j = 0; j < 6; ++j) EXPECT_NEAR(t.positions.front()[j], ur5e_above_table[j], 1e-6);
        Frame const reached = scene.arm->calculate_tcp(t.positions.back());
        EXPECT_LT(reached.translational_distance(goal_pose), 1e-6);
        EXPECT_LT(reached.angular_distance(goal_pose), 1e-6);
        expect_within_limits(*scene.arm, t);
        // The sections' inner velocities are central differences of their positions.
        testing::ValidityTolerances sections;
        sections.continuity = 2e-3;
        auto const faults = testing::check_trajectory_validity(t, *scene.environment, scene.arm, ur5e_above_table,
                                                               t.positions.back(), dt, sections);
        EXPECT_TRUE(faults.empty()) << testing::joined_faults(faults);
        // Both sections are straight lines of the tool.
        Frame const start_pose = scene.arm->calculate_tcp(ur5e_above_table);
        Frame const retracted(start_pose * lift), above_goal(goal_pose * lift);
        for (std::size_t k = 0; k < r; ++k) {
            Eigen::Vector3d const tcp = scene.arm->calculate_tcp(t.positions[k]).translation();
            EXPECT_LT(distance_from_segment(tcp, start_pose.translation(), retracted.translation()), 1e-4);
        }
        for (std::size_t k = n - a; k < n; ++k) {
            Eigen::Vector3d const tcp = scene.arm->calculate_tcp(t.positions[k]).translation();
            EXPECT_LT(distance_from_segment(tcp, above_goal.translation(), goal_pose.translation()), 1e-4);
        }
    }
}

TEST_F(JointMotion, StartAndGoalMustMatchTheMotion) {
    Region const around_start(Joints{0.2, -2.0, 1.9, -1.8, -1.7, 0.1}, Joints{0.4, -1.8, 2.1, -1.5, -1.4, 0.3});
    Joints const inside = ur5e_above_table;
    Joints const outside = ur5e_right;
    std::string const start_message = "Given start configuration doesn't match with motion 'm'.";
    std::string const goal_message = "Given goal configuration doesn't match with motion 'm'.";
    struct Case {
        char const* name;
        Point start, goal;
        std::optional<ExactPoint> given_start, given_goal;
        std::string message;  // empty: plans
    };
    for (Case const& c : {
             Case{"region start, none given", around_start, ur5e_right, std::nullopt, std::nullopt, start_message},
             Case{"region start, one inside given", around_start, ur5e_right, inside, std::nullopt, ""},
             Case{"given start outside, goal wrong too", around_start, ur5e_right, outside, ur5e_above_table,
                  start_message},
             Case{"region goal, none given", ur5e_right, around_start, std::nullopt, std::nullopt, goal_message},
             Case{"given goal outside", ur5e_right, around_start, std::nullopt, outside, goal_message},
         }) {
        SCOPED_TRACE(c.name);
        Motion const motion("m", scene.arm, c.start, c.goal);
        if (c.message.empty()) {
            auto const t = planner.plan(motion, c.given_start, c.given_goal);
            ASSERT_TRUE(t);
            for (std::size_t j = 0; j < 6; ++j) EXPECT_NEAR(t->positions.front()[j], inside[j], 1e-9);
        } else {
            expect_error([&] { planner.plan(motion, c.given_start, c.given_goal); }, "planner", c.message);
        }
    }
}

// A robot outside the planner's environment has no place in its collision
// world: its parts would stay there after its plan, unseen, in the way of
// the environment's own robot. Its motions are refused, for every kind that
// tests collisions, and the environment's robot plans as before.
TEST_F(JointMotion, ARobotOutsideTheEnvironmentIsRefused) {
    auto const other = std::make_shared<robots::UniversalUR5e>();
    auto const stranger = std::make_shared<robots::UniversalUR5e>();
    stranger->name = "stranger";
    Environment const cell(std::set<std::shared_ptr<Robot>>{other, stranger});  // numbers the stranger
    LinearMotion line("line", stranger, ur5e_above_table, ur5e_right);
    line.ignore_collisions = false;
    std::string const message = "The robot 'stranger' is not in the planner's environment.";
    expect_error([&] { planner.plan(Motion("motion", stranger, ur5e_above_table, ur5e_right)); }, "planner", message);
    expect_error([&] { planner.plan(line); }, "planner", message);
    EXPECT_FALSE(scene.environment->check_collision(scene.arm, ur5e_right));
    EXPECT_TRUE(planner.plan(ur5e_above_table, ur5e_right));

    // Motions that test nothing against the scene plan, and pose nothing
    // there: a robot no environment numbered bears the id of the scene's arm.
    auto const twin = std::make_shared<robots::UniversalUR5e>();
    ASSERT_EQ(twin->id, scene.arm->id);
    LowLevelMotion low("low", twin);
    low.start.position = ur5e_right;
    low.goal.position = ur5e_above_table;
    LinearMotion const unchecked("unchecked", twin, ur5e_right, ur5e_above_table);
    auto const posed = scene.environment->collision->posed_position(*scene.arm);
    EXPECT_TRUE(planner.plan(low));
    EXPECT_TRUE(planner.plan(unchecked));
    EXPECT_EQ(scene.environment->collision->posed_position(*scene.arm), posed);
}

// A cut-off that is no positive speed is refused before the search draws
// anything from the planner's random engine: the next plan is the one a
// fresh planner of the same seed makes.
TEST_F(JointMotion, ARefusedCutOffIsRefusedBeforeTheSearch) {
    // A block where the straight line's tool passes: only a search finds a way.
    Joints middle(6);
    for (std::size_t j = 0; j < 6; ++j) middle[j] = (ur5e_above_table[j] + ur5e_right[j]) / 2;
    Eigen::Vector3d const at = scene.arm->calculate_tcp(middle).translation();
    scene.environment->add_obstacle("block", Box{0.05f, 0.05f, 0.05f}, Frame::from_translation(at.x(), at.y(), at.z()),
                                    "ff0000", 0.0f);
    Motion cut("cut", scene.arm, ur5e_above_table, ur5e_right);
    for (double const cutoff : {-1.0, 0.0, std::numeric_limits<double>::quiet_NaN()}) {
        cut.cartesian_tcp_speed_cutoff = cutoff;
        expect_error([&] { planner.plan(cut); }, "planner", "Please specify a positive 'cartesian_tcp_speed_cutoff'.");
    }
    Planner fresh(scene.environment);
    fresh.set_seed(3);
    EXPECT_EQ(planner.random_uniform(0.0, 1.0), fresh.random_uniform(0.0, 1.0));
}

TEST_F(JointMotion, SectionsNeedASingleArm) {
    auto const two_arms = std::make_shared<robots::DualArm>(std::make_shared<robots::UniversalUR5e>(),
                                                            std::make_shared<robots::UniversalUR5e>());
    auto const environment = std::make_shared<Environment>(two_arms);
    Planner two_arm_planner(environment);
    Joints both = ur5e_above_table;
    both.insert(both.end(), ur5e_right.begin(), ur5e_right.end());
    Joints swapped = ur5e_right;
    swapped.insert(swapped.end(), ur5e_above_table.begin(), ur5e_above_table.end());
    for (bool const retraction : {true, false}) {
        Motion motion("m", two_arms, both, swapped);
        (retraction ? motion.linear_retraction : motion.linear_approach) = section_of(lift, false);
        expect_error([&] { two_arm_planner.plan(motion); }, "planner",
                     "Cartesian approach or retraction is currently only supported for single arm robots.");
    }
}

// A Cartesian goal whose every inverse-kinematics solution collides (the
// tool sits in a small block) is rejected while its goal is resolved; with
// `ignore_collisions` it resolves and the pipeline's own goal check rejects
// it; with an approach it resolves and the free middle part ends above it.
TEST_F(JointMotion, CollidingCartesianGoal) {
    Frame const goal_pose = scene.arm->calculate_tcp(ur5e_right);
    Eigen::Vector3d const at = goal_pose.translation();
    scene.environment->add_obstacle("block", Box{0.02f, 0.02f, 0.02f}, Frame::from_translation(at.x(), at.y(), at.z()),
                                    "ff0000", 0.0f);
    Motion motion("m", scene.arm, ur5e_above_table, CartesianWaypoint(goal_pose, ur5e_right));
    VelkorError error = error_of([&] { planner.plan(motion); });
    EXPECT_EQ(error.category, "planner");
    EXPECT_EQ(error.message.rfind("Goal state at [", 0), 0u) << error.message;
    EXPECT_NE(error.message.find("] is in collision e.g. due to obstacles '"), std::string::npos) << error.message;

    motion.ignore_collisions = true;
    error = error_of([&] { planner.plan(motion); });
    EXPECT_EQ(error.category, "planner");
    EXPECT_EQ(error.message.rfind("Goal state at joint position [", 0), 0u) << error.message;

    motion.ignore_collisions = false;
    motion.linear_approach = section_of(lift, false);
    auto const t = planner.plan(motion);
    ASSERT_TRUE(t);
    Frame const reached = scene.arm->calculate_tcp(t->positions.back());
    EXPECT_LT(reached.translational_distance(goal_pose), 1e-6);
    EXPECT_LT(reached.angular_distance(goal_pose), 1e-6);
}

// A YuMi, whose hands touch at home, with its two arms' targets as one
// multi-robot point each.
class YuMiMotion : public ::testing::Test {
protected:
    YuMiMotion() { planner.set_seed(3); }

    using Entry = decltype(MultiRobotPoint::map)::mapped_type;

    MultiRobotPoint both(Entry const& left, Entry const& right) const {
        MultiRobotPoint point;
        point.map[yumi->left->name] = left;
        point.map[yumi->right->name] = right;
        return point;
    }

    std::shared_ptr<robots::ABBYuMiIRB14000> const yumi = std::make_shared<robots::ABBYuMiIRB14000>();
    std::shared_ptr<Robot> const robot = yumi;
    std::shared_ptr<Environment> const environment = std::make_shared<Environment>(robot);
    Planner planner{environment};
    Joints const home = Joints(7, 0.0);
    Joints const left_start{-1.0, -1.2, 0.5, 0.3, 1.0, 0.5, 0.0};
    Joints const right_start{1.0, -1.2, -0.5, 0.3, -1.0, 0.5, 0.0};
};

// Each hand moved 6 cm out of the other's way from home: the goal is free,
// but each hand's pose meets the other hand where it stands at home. Given as
// poses with their own solutions as reference configurations, the goal is
// reached there, as it is when given as joint positions.
TEST_F(YuMiMotion, EachArmsPoseIsCheckedBesideTheOtherArmsGoal) {
    Frame const left_pose = Frame::from_translation(0, 0.06, 0) * yumi->left->calculate_tcp(home);
    Frame const right_pose = Frame::from_translation(0, -0.06, 0) * yumi->right->calculate_tcp(home);
    auto const left_goal = yumi->left->inverse_kinematics(left_pose, home);
    auto const right_goal = yumi->right->inverse_kinematics(right_pose, home);
    ASSERT_TRUE(left_goal && right_goal);
    Joints goal = *left_goal;
    goal.insert(goal.end(), right_goal->begin(), right_goal->end());
    Joints start = left_start;
    start.insert(start.end(), right_start.begin(), right_start.end());
    ASSERT_FALSE(environment->check_collision(robot, goal));
    Joints left_beside_home = *left_goal;
    left_beside_home.insert(left_beside_home.end(), home.begin(), home.end());
    ASSERT_TRUE(environment->check_collision(robot, left_beside_home));

    for (auto const& [name, target] :
         {std::pair{"poses", both(CartesianWaypoint(left_pose, *left_goal), CartesianWaypoint(right_pose, *right_goal))},
          std::pair{"joint positions", both(*left_goal, *right_goal)},
          std::pair{"a pose and a joint position", both(CartesianWaypoint(left_pose, *left_goal), *right_goal)}}) {
        SCOPED_TRACE(name);
        auto const t = planner.plan(Motion("apart", robot, both(left_start, right_start), target));
        ASSERT_TRUE(t);
        EXPECT_EQ(testing::check_trajectory_validity(*t, *environment, robot, start, goal, planner.delta_time),
                  std::vector<std::string>{});
    }
}

// One arm planned on its own, as its robot: the other arm stands where the
// robot was last posed and is avoided; the whole robot plans as before afterwards.
TEST_F(YuMiMotion, OneArmAloneAvoidsTheOtherArm) {
    Joints both_start = left_start;
    both_start.insert(both_start.end(), right_start.begin(), right_start.end());
    Joints both_home = home;
    both_home.insert(both_home.end(), home.begin(), home.end());
    std::shared_ptr<Robot> const left = yumi->left;
    Joints const left_goal{-0.5, -1.0, 0.3, 0.5, 0.8, 0.4, 0.3};

    ASSERT_FALSE(environment->check_collision(robot, both_start));  // poses both arms
    auto const t = planner.plan(Motion("left alone", left, left_start, left_goal));
    ASSERT_TRUE(t);
    EXPECT_EQ(testing::check_trajectory_validity(*t, *environment, left, left_start, left_goal, planner.delta_time),
              std::vector<std::string>{});
    EXPECT_TRUE(planner.plan(Motion("left home", left, left_start, home)));

    // With the right hand at home, the left one cannot go there.
    ASSERT_TRUE(environment->check_collision(robot, both_home));
    expect_error([&] { planner.plan(Motion("left home", left, left_start, home)); }, "planner",
                 "Goal state at joint position [0, 0, 0, 0, 0, 0, 0] is in collision due to obstacles 'link_7' and "
                 "'link_7'. ");

    Joints const goal{-0.8, -1.0, 0.5, 0.3, 1.0, 0.5, 0.2, 0.8, -1.0, -0.5, 0.3, -1.0, 0.5, 0.2};
    EXPECT_TRUE(planner.plan(Motion("both", robot, both_start, goal)));
}

// An item the other hand took up after the world last saw the whole robot is
// still in the way of a motion of one arm, and that other hand keeps standing
// where the world had it.
TEST_F(YuMiMotion, OneArmAloneAvoidsTheOtherArmsNewItem) {
    Joints both_start = left_start;
    both_start.insert(both_start.end(), right_start.begin(), right_start.end());
    std::shared_ptr<Robot> const left = yumi->left;
    Joints const left_goal{-0.5, -1.0, 0.3, 0.5, 0.8, 0.4, 0.3};
    ASSERT_FALSE(environment->check_collision(robot, both_start));

    // A ball in the right hand that reaches the left hand at its start.
    Frame const to_left_hand = yumi->right->calculate_tcp(right_start).inverse() * yumi->left->calculate_tcp(left_start);
    yumi->right->item_obstacle = Obstacle("ball", Sphere{0.03f}, to_left_hand, "000000", 0);
    VelkorError const error = error_of([&] { planner.plan(Motion("left alone", left, left_start, left_goal)); });
    EXPECT_EQ(error.category, "planner");
    EXPECT_NE(error.message.find("Start state at joint position"), std::string::npos) << error.message;

    yumi->right->item_obstacle.reset();
    auto const t = planner.plan(Motion("left alone", left, left_start, left_goal));
    ASSERT_TRUE(t);
    EXPECT_EQ(testing::check_trajectory_validity(*t, *environment, left, left_start, left_goal, planner.delta_time),
              std::vector<std::string>{});
}

// A multi-robot waypoint to pass, or to start the search from, must give each
// arm its own number of values: six for the left arm and eight for the right
// one would shift a value from one arm to the other.
TEST_F(YuMiMotion, IntermediatePointsFitEachArm) {
    Joints start = left_start;
    start.insert(start.end(), right_start.begin(), right_start.end());
    Joints const goal{-0.8, -1.0, 0.5, 0.3, 1.0, 0.5, 0.2, 0.8, -1.0, -0.5, 0.3, -1.0, 0.5, 0.2};
    MultiRobotPoint const shifted =
        both(Joints{-0.9, -1.1, 0.5, 0.3, 1.0, 0.5}, Joints{0.9, -1.1, -0.5, 0.3, -1.0, 0.5, 0.1, 0.7});
    std::string const message = "The waypoint of arm '" + yumi->left->name +
                                "' has different degrees of freedom (6) than the arm (7).";
    Motion passing("m", robot, start, goal);
    passing.waypoints = {shifted};
    expect_error([&] { planner.plan(passing); }, "planner", message);
    // The initial path is read once the direct trajectory is passed over,
    // as it is when the tool's orientation is weighted.
    Motion seeded("m", robot, start, goal);
    seeded.initial_waypoints = std::vector<ExactPoint>{shifted};
    seeded.orientation_loss_weight = 1.0;
    expect_error([&] { planner.plan(seeded); }, "planner", message);
}

class LinearMotionPlanning : public ::testing::Test {
protected:
    Ur5eScene scene;
    Planner planner{scene.environment};
};

TEST_F(LinearMotionPlanning, StartEqualToGoalGivesOneSample) {
    auto const t = planner.plan(LinearMotion("still", scene.arm, ur5e_above_table, ur5e_above_table));
    ASSERT_TRUE(t);
    ASSERT_EQ(t->times.size(), 1u);
    EXPECT_EQ(t->duration, 0.0);
    for (std::size_t j = 0; j < 6; ++j) EXPECT_NEAR(t->positions[0][j], ur5e_above_table[j], 1e-7);
}

// Half a metre sideways above the table, to a joint goal and to a Cartesian
// goal: the tool stays within 0.1 mm of the line, and the robot is left at the goal.
TEST_F(LinearMotionPlanning, HalfAMetreStaysOnTheLine) {
    Frame const from = scene.arm->calculate_tcp(ur5e_above_table);
    Frame const to = Frame::from_translation(0, -0.5, 0) * from;
    auto const goal = scene.arm->inverse_kinematics(to, ur5e_above_table);
    ASSERT_TRUE(goal);
    for (ExactPoint const& target : {ExactPoint{*goal}, ExactPoint{CartesianWaypoint(to, *goal)}}) {
        scene.arm->joint_position = ur5e_above_table;
        auto const t = planner.plan(LinearMotion("side", scene.arm, ur5e_above_table, target));
        ASSERT_TRUE(t);
        EXPECT_GT(t->times.size(), 100u);
        for (auto const& q : t->positions) {
            Eigen::Vector3d const tcp = scene.arm->calculate_tcp(q).translation();
            EXPECT_LT(distance_from_segment(tcp, from.translation(), to.translation()), 1e-4);
        }
        Frame const reached = scene.arm->calculate_tcp(t->positions.back());
        EXPECT_LT(reached.translational_distance(to), 1e-6);
        EXPECT_LT(reached.angular_distance(to), 1e-6);
        expect_within_limits(*scene.arm, *t);
        for (std::size_t j = 0; j < 6; ++j) EXPECT_NEAR(scene.arm->joint_position[j], (*goal)[j], 1e-9);
    }
}

// A line through a post: returned while the motion ignores collisions (the
// default), refused when it does not; the robot is left at the goal either way.
TEST_F(LinearMotionPlanning, ACollidingLineIsRefusedUnlessCollisionsAreIgnored) {
    Frame const from = scene.arm->calculate_tcp(ur5e_above_table);
    Frame const to = Frame::from_translation(0, -0.5, 0) * from;
    auto const goal = scene.arm->inverse_kinematics(to, ur5e_above_table);
    ASSERT_TRUE(goal);
    Eigen::Vector3d const middle = 0.5 * (from.translation() + to.translation());
    scene.environment->add_obstacle("post", Box{0.05f, 0.05f, 0.05f},
                                    Frame::from_translation(middle.x(), middle.y(), middle.z()), "ff0000", 0.0f);
    LinearMotion motion("through", scene.arm, ur5e_above_table, *goal);
    EXPECT_TRUE(planner.plan(motion));
    motion.ignore_collisions = false;
    EXPECT_FALSE(planner.plan(motion));
    for (std::size_t j = 0; j < 6; ++j) EXPECT_NEAR(scene.arm->joint_position[j], (*goal)[j], 1e-9);

    LinearMotion free("beside", scene.arm, ur5e_above_table, ur5e_above_table);
    free.ignore_collisions = false;
    EXPECT_TRUE(planner.plan(free));

    // An item taken up since the world was built counts: a ball held 10 cm
    // ahead of the tool, where a block stands.
    Frame const ahead = scene.arm->calculate_tcp(ur5e_above_table) * Frame::z(0.1);
    Eigen::Vector3d const at = ahead.translation();
    scene.environment->add_obstacle("block", Box{0.02f, 0.02f, 0.02f}, Frame::from_translation(at.x(), at.y(), at.z()),
                                    "ff0000", 0.0f);
    EXPECT_TRUE(planner.plan(free)) << "the block alone is out of the arm's way";
    scene.arm->item_obstacle = Obstacle("ball", Sphere{0.03f}, Frame::z(0.1), "000000", 0);
    EXPECT_FALSE(planner.plan(free));
    scene.arm->item_obstacle.reset();
}

// Ends outside the joint limits are named with the limits; the robot is
// moved to the goal before planning, so also when planning then fails.
TEST_F(LinearMotionPlanning, EndsOutsideTheJointLimits) {
    Joints outside = ur5e_above_table;
    outside[2] = 3.2;
    std::string const limits =
        "] is outside of the robot's limits of [-6.283, -6.283, -3.142, -6.283, -6.283, -6.283] and "
        "[6.283, 6.283, 3.142, 6.283, 6.283, 6.283].";
    struct Case {
        char const* name;
        Joints start, goal;
        std::string message;
    };
    for (Case const& c : {Case{"start", outside, ur5e_above_table, "Start position [0.3, -1.9, 3.2, -1.67, -1.57, 0.2" + limits},
                          Case{"goal", ur5e_above_table, outside, "Goal position [0.3, -1.9, 3.2, -1.67, -1.57, 0.2" + limits}}) {
        SCOPED_TRACE(c.name);
        scene.arm->joint_position = ur5e_right;
        expect_error([&] { planner.plan(LinearMotion("m", scene.arm, c.start, c.goal)); }, "planner", c.message);
        EXPECT_EQ(scene.arm->joint_position, c.goal);
    }
}

// Ends that do not fit the arm are refused before the robot is moved: a
// robot left at a position of the wrong size could plan nothing afterwards.
TEST_F(LinearMotionPlanning, EndsThatDoNotFitTheArmLeaveTheRobotAsItWas) {
    Joints longer = ur5e_above_table;
    longer.push_back(0.0);
    Joints not_a_number = ur5e_above_table;
    not_a_number[1] = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        char const* name;
        Joints start, goal;
        std::string message;
    };
    for (Case const& c : {Case{"start longer", longer, ur5e_above_table,
                               "Start position has different degrees of freedom (7) than the robot (6)."},
                          Case{"goal longer", ur5e_above_table, longer,
                               "Goal position has different degrees of freedom (7) than the robot (6)."},
                          Case{"goal shorter", ur5e_above_table, Joints(5, 0.1),
                               "Goal position has different degrees of freedom (5) than the robot (6)."},
                          Case{"goal no number", ur5e_above_table, not_a_number,
                               "Goal position [0.3, nan, 2, -1.67, -1.57, 0.2] is not finite."}}) {
        SCOPED_TRACE(c.name);
        scene.arm->joint_position = ur5e_right;
        expect_error([&] { planner.plan(LinearMotion("m", scene.arm, c.start, c.goal)); }, "planner", c.message);
        EXPECT_EQ(scene.arm->joint_position, ur5e_right);
        EXPECT_TRUE(planner.plan(LinearMotion("after", scene.arm, ur5e_above_table, ur5e_right)));
    }
}

// A request of one robot that fails or is refused leaves it posed where it
// stood: its checks and its search pose it at its ends and at every
// candidate, and the other robot of the environment plans against that pose.
TEST(TwoRobots, AFailedOrRefusedPlanLeavesTheRobotWhereItStood) {
    auto const a = std::make_shared<robots::UniversalUR5e>();
    a->name = "A";
    auto const b = std::make_shared<robots::UniversalUR5e>();
    b->name = "B";
    b->set_base(Frame::x(0.9), Frame());
    auto const environment = std::make_shared<Environment>(std::set<std::shared_ptr<Robot>>{a, b});
    Planner planner(environment);
    Joints const a0{-1.0, -1.2, 1.5, -1.9, -1.57, 0.0};
    Joints const a1{-2.0, -1.2, 1.5, -1.9, -1.57, 0.0};
    Joints const b0{3.14, -1.2, 1.5, -1.9, -1.57, 0.0};
    // Only the straight line, which passes through A: no trajectory.
    Motion failing("failing", b, b0, Joints{0.0, -1.2, 1.5, -1.9, -1.57, 0.0});
    failing.initial_waypoints = std::vector<ExactPoint>{};
    // A goal that touches A where it stands.
    Joints const refused_goal{0.07373, 2.692, 0.7642, -2.633, 1.986, 1.401};
    Motion const refused("refused", b, b0, refused_goal);
    for (Motion const* motion : std::vector<Motion const*>{&failing, &refused}) {
        SCOPED_TRACE(motion->name);
        environment->update_joint_position(a, a0);
        environment->update_joint_position(b, b0);
        try {
            EXPECT_FALSE(planner.plan(*motion));
        } catch (VelkorError const& error) {
            EXPECT_EQ(motion, &refused) << error.message;
        }
        EXPECT_FALSE(environment->check_collision(a, a0));
        EXPECT_TRUE(planner.plan(Motion("a", a, a0, a1)));
    }
    // So do a trainer of B, which takes B's parts as they are now, and its
    // evaluation of B's straight line (B's stored position touches A).
    environment->update_joint_position(a, a0);
    environment->update_joint_position(b, b0);
    b->joint_position = refused_goal;
    {
        Trainer trainer(environment, failing, 3);
        EXPECT_FALSE(environment->check_collision(a, a0));
        EXPECT_FALSE(trainer.is_direct_motion_valid(Waypoint(b0), Waypoint(Joints{0.0, -1.2, 1.5, -1.9, -1.57, 0.0})));
    }
    EXPECT_FALSE(environment->check_collision(a, a0));
}

// A line to a tool pose ends in the configuration it leads to, on a Panda
// never quite the one the inverse kinematics gave for the pose: the robot
// and the collision world stand where the line ends.
TEST(LinearMotionToAPose, TheRobotStandsWhereTheLineEnds) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> share(-1.0, 1.0);
    int planned = 0;
    for (int trial = 0; trial < 20 && planned < 4; ++trial) {
        auto const robot = std::make_shared<robots::FrankaPanda>();
        auto const environment = std::make_shared<Environment>(robot);
        Planner planner(environment);
        auto const low = robot->get_min_position();
        auto const high = robot->get_max_position();
        Joints q(low.size());
        for (std::size_t j = 0; j < q.size(); ++j)
            q[j] = (low[j] + high[j]) / 2 + 0.45 * (high[j] - low[j]) * share(random);
        Frame const goal = robot->calculate_tcp(q) *
                           Frame::from_translation(0.1 * share(random), 0.1 * share(random), 0.1 * share(random));
        LinearMotion line("line", robot, q, CartesianWaypoint(goal));
        line.ignore_collisions = trial % 2 == 0;
        std::optional<Trajectory> trajectory;
        try {
            trajectory = planner.plan(line);
        } catch (VelkorError const&) {
            continue;  // a line the arm cannot follow
        }
        if (!trajectory) continue;
        ++planned;
        SCOPED_TRACE(trial);
        EXPECT_EQ(robot->joint_position, trajectory->positions.back());
        EXPECT_EQ(environment->collision->posed_position(*robot), trajectory->positions.back());
    }
    EXPECT_EQ(planned, 4);
}

TEST(LinearMotionOnTwoArms, IsRejected) {
    auto const two_arms = std::make_shared<robots::DualArm>(std::make_shared<robots::UniversalUR5e>(),
                                                            std::make_shared<robots::UniversalUR5e>());
    Planner planner(std::make_shared<Environment>(two_arms));
    Joints both = ur5e_above_table;
    both.insert(both.end(), ur5e_right.begin(), ur5e_right.end());
    expect_error([&] { planner.plan(LinearMotion("m", two_arms, both, both)); }, "planner",
                 "Linear motions are currently only supported for single arm robots.");
}

}  // namespace
}  // namespace velkor
