#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <velkor/error.hpp>
#include <velkor/planner.hpp>
#include <velkor/robots/dual_arm.hpp>
#include <velkor/robots/universal_ur5e.hpp>
#include <velkor/trainer.hpp>

#include "planner/offset_policy.hpp"
#include "support/error_of.hpp"
#include "support/test_arm.hpp"
#include "support/trajectory_validity.hpp"

namespace velkor {
namespace {

using Joints = std::vector<double>;
using testing::constant_offset;
using testing::expect_error;

Waypoint at_rest(Joints const& position) {
    Waypoint w(position.size());
    w.position = position;
    return w;
}

// The base turns from -1 rad to 1 rad with the arm folded forward; a post
// stands in the straight way.
struct PostScene {
    std::shared_ptr<robots::UniversalUR5e> arm = std::make_shared<robots::UniversalUR5e>();
    std::shared_ptr<Environment> environment = std::make_shared<Environment>(arm);
    Joints left{-1.0, -1.2, 1.5, -1.9, -1.57, 0.0};
    Joints right{1.0, -1.2, 1.5, -1.9, -1.57, 0.0};

    PostScene() {
        environment->add_obstacle("table", Box{1.6f, 1.6f, 0.05f}, Frame::from_translation(0.0, 0.0, -0.03), "888888", 0.0f);
        environment->add_obstacle("post", Box{0.12f, 0.12f, 0.5f}, Frame::from_translation(0.62, 0.15, 0.25), "ff0000", 0.0f);
    }

    Joints midpoint_plus(Joints const& offset) const {
        Joints q(6);
        for (std::size_t j = 0; j < 6; ++j) q[j] = 0.5 * (left[j] + right[j]) + offset[j];
        return q;
    }
};

TEST(Trainer, RejectsWhatItCannotEvaluate) {
    PostScene scene;
    expect_error([&] { Trainer(scene.environment, Motion("m", nullptr, scene.left, scene.right), 3); }, "training",
                 "Motion doesn't have a defined robot.");

    auto const two_arms = std::make_shared<robots::DualArm>(std::make_shared<robots::UniversalUR5e>(),
                                                            std::make_shared<robots::UniversalUR5e>());
    Motion sectioned("m", two_arms, Joints(12, 0.0), Joints(12, 0.0));
    sectioned.linear_approach = LinearSection{};
    expect_error([&] { Trainer(scene.environment, sectioned, 3); }, "planner",
                 "Cartesian approach or retraction is currently only supported for single arm robots.");

    Trainer trainer(scene.environment, Motion("m", scene.arm, scene.left, scene.right), 3);
    auto const lifted = scene.midpoint_plus({0, -0.4, 0, 0, 0, 0});
    EXPECT_TRUE(trainer.calculate_motion_with_waypoints(at_rest(scene.left), at_rest(scene.right), {lifted, lifted, lifted})
                    .is_valid);
    expect_error(
        [&] {
            trainer.calculate_motion_with_waypoints(at_rest(scene.left), at_rest(scene.right),
                                                    std::vector<Joints>(4, lifted));
        },
        "training", "More than 3 waypoints during training.");
}

// The largest count of positions is a limit, not a size: a trainer for any
// count is made at once and grows as its calls need.
TEST(Trainer, TakesAnyLargestCountOfPositions) {
    PostScene scene;
    Trainer trainer(scene.environment, Motion("m", scene.arm, scene.left, scene.right),
                    std::numeric_limits<std::size_t>::max() / 2);
    auto const lifted = scene.midpoint_plus({0, -0.4, 0, 0, 0, 0});
    auto const through_one =
        trainer.calculate_motion_with_waypoints(at_rest(scene.left), at_rest(scene.right), {lifted});
    EXPECT_TRUE(through_one.is_valid);
    EXPECT_TRUE(
        trainer.calculate_motion_with_waypoints(at_rest(scene.left), at_rest(scene.right), {lifted, lifted, lifted})
            .is_valid);
    Trainer sized(scene.environment, Motion("m", scene.arm, scene.left, scene.right), 1);
    EXPECT_EQ(sized.calculate_motion_with_waypoints(at_rest(scene.left), at_rest(scene.right), {lifted}).duration,
              through_one.duration);
}

// The trainer works on its own copy of the motion, reports nothing of an
// earlier trajectory when a calculation fails, and gives the collision world
// its settings back when it ends.
TEST(Trainer, KeepsItsMotionReportsOnlyItsOwnResultsAndRestoresTheWorld) {
    PostScene scene;
    Collision& collision = *scene.environment->collision;
    collision.sweep_time_step = 0.005;
    {
        Trainer trainer(scene.environment, [&] {
            Motion temporary("m", scene.arm, scene.left, scene.right);
            temporary.soft_collision_goal = true;
            return temporary;
        }(), 2);
        EXPECT_TRUE(collision.soft_collision_goal);
        EXPECT_EQ(collision.sweep_time_step, 0.02);

        auto const lifted = scene.midpoint_plus({0, -0.4, 0, 0, 0, 0});
        auto const good = trainer.calculate_motion_with_waypoints(at_rest(scene.left), at_rest(scene.right), {lifted});
        EXPECT_TRUE(good.is_valid);
        EXPECT_GT(good.duration, 0.5);
        EXPECT_LT(good.duration, Trainer::failed_duration);

        Waypoint too_fast = at_rest(scene.right);
        too_fast.velocity[0] = 100.0;  // far beyond the limit: the generator rejects the input
        auto const failed = trainer.calculate_motion_with_waypoints(at_rest(scene.left), too_fast, {lifted});
        EXPECT_FALSE(failed.is_valid);
        EXPECT_EQ(failed.loss, Trainer::failed_loss);
        EXPECT_EQ(failed.duration, Trainer::failed_duration);
        EXPECT_FALSE(trainer.is_direct_motion_valid(at_rest(scene.left), too_fast));

        // Straight through the post: computable, but colliding.
        EXPECT_FALSE(trainer.is_direct_motion_valid(at_rest(scene.left), at_rest(scene.right)));
        auto const through = trainer.calculate_motion_with_waypoints(at_rest(scene.left), at_rest(scene.right), {});
        EXPECT_FALSE(through.is_valid);
        EXPECT_GT(through.duration, 0.0);
        EXPECT_LT(through.loss, good.loss);  // its real loss: a shorter way
    }
    EXPECT_FALSE(collision.soft_collision_goal);
    EXPECT_EQ(collision.sweep_time_step, 0.005);
}

// Every evaluation uses the collision settings of its own trainer's motion,
// whatever other trainers of the same scene were made or ended since: a loop
// that replaces its trainer builds the next one before the last one ends.
TEST(Trainer, EvaluatesWithItsOwnMotionsSettingsWhateverOtherTrainersDo) {
    // The test arm's item sits 1.75 m up at the start and touches a small
    // sphere there; tilting the upper arm by 1 rad takes it away.
    auto const arm = std::make_shared<testing::TestArm>();
    arm->item_obstacle = Obstacle("item", Sphere{0.05f}, Frame::Identity(), "000000", 0);
    arm->flange_to_tcp = Frame::z(0.2);
    auto const environment = std::make_shared<Environment>(std::shared_ptr<Robot>(arm));
    environment->add_obstacle(Sphere{0.02f}, Frame::z(1.78), "000000", 0.0f);
    Joints const start(6, 0.0);
    Joints const goal{0.0, 1.0, 0.0, 0.0, 0.0, 0.0};
    Joints const between{0.0, 0.5, 0.0, 0.0, 0.0, 0.0};
    Motion soft("leave", arm, start, goal);
    soft.soft_collision_start = true;
    Motion hard = soft;
    hard.soft_collision_start = false;

    auto replaced = std::make_unique<Trainer>(environment, soft, 1);
    Trainer leaving(environment, soft, 1);
    replaced.reset();
    Trainer touching(environment, hard, 1);
    for (int round = 0; round < 2; ++round) {
        for (auto* trainer : {&leaving, &touching}) {
            bool const expected = trainer == &leaving;
            EXPECT_EQ(trainer->is_direct_motion_valid(at_rest(start), at_rest(goal)), expected) << round;
            EXPECT_EQ(trainer->calculate_motion_with_waypoints(at_rest(start), at_rest(goal), {}).is_valid, expected)
                << round;
            EXPECT_EQ(trainer->calculate_motion_with_waypoints(at_rest(start), at_rest(goal), {between}).is_valid,
                      expected)
                << round;
        }
    }
}

// A tool set on the robot after its environment was made is part of every
// evaluation, as of every plan: the trainer does not judge the bare arm.
TEST(Trainer, EvaluatesTheRobotsToolAsItIsNow) {
    auto const arm = std::make_shared<robots::UniversalUR5e>();
    auto const environment = std::make_shared<Environment>(arm);
    Joints const start{0.3, -1.2, 1.4, -1.8, -1.57, 0.2};
    Joints goal = start;
    goal[0] += 0.001;
    // A small sphere 8 cm ahead of the flange, on the tool's axis.
    Frame const tcp = arm->calculate_tcp(start);
    Eigen::Vector3d const ahead = tcp.translation() + 0.08 * tcp.rotation().col(2);
    environment->add_obstacle(Sphere{0.02f}, Frame::from_translation(ahead.x(), ahead.y(), ahead.z()), "ff0000", 0.0f);
    {
        Trainer bare(environment, Motion("m", arm, start, goal), 1);
        EXPECT_TRUE(bare.is_direct_motion_valid(at_rest(start), at_rest(goal)));
    }

    arm->end_effector_obstacle = Obstacle("tool", Cylinder{0.03f, 0.10f}, Frame::z(0.05), "000000", 0.0f);
    Motion const motion("m", arm, start, goal);
    Trainer trainer(environment, motion, 1);
    EXPECT_FALSE(trainer.is_direct_motion_valid(at_rest(start), at_rest(goal)));
    EXPECT_FALSE(trainer.calculate_motion_with_waypoints(at_rest(start), at_rest(goal), {}).is_valid);
    Planner planner(environment, 0.01);
    EXPECT_NE(testing::error_of([&] { (void)planner.plan(motion); }).message.find("is in collision"),
              std::string::npos);
}

// A few rounds of random search on the offset of a policy, judged by the
// trainer, lower its loss; the planner then returns the trained policy's
// proposal as a valid trajectory.
TEST(Trainer, ImprovesAPolicyThatThePlannerThenUses) {
    PostScene scene;
    Motion const sweep("sweep", nullptr, scene.left, scene.right);
    Motion judged = sweep;
    judged.robot = scene.arm;
    Joints offset{0.0, -1.0, 0.0, 0.0, 0.0, 0.0};  // high over the post: a long way round
    double initial_loss = 0, best_loss = 0;
    {
        Trainer trainer(scene.environment, judged, 1);
        auto evaluate = [&](Joints const& candidate) {
            return trainer.calculate_motion_with_waypoints(at_rest(scene.left), at_rest(scene.right),
                                                           {scene.midpoint_plus(candidate)});
        };
        auto const initial = evaluate(offset);
        ASSERT_TRUE(initial.is_valid);
        initial_loss = best_loss = initial.loss;
        std::mt19937 random(11);
        std::normal_distribution<double> step(0.0, 0.1);
        for (int round = 0; round < 40; ++round) {
            Joints candidate = offset;
            for (double& value : candidate) value += step(random);
            auto const result = evaluate(candidate);
            if (result.is_valid && result.loss < best_loss) {
                best_loss = result.loss;
                offset = candidate;
            }
        }
    }
    EXPECT_LT(best_loss, 0.9 * initial_loss);

    Planner planner(scene.environment);
    planner.set_seed(3);
    planner.add_motion(sweep);
    planner.policies["sweep"] = constant_offset(offset);
    scene.arm->joint_position = scene.left;
    auto const result = planner.plan(scene.left, scene.right);
    ASSERT_TRUE(result);
    ASSERT_EQ(planner.last_intermediate_positions.size(), 1u);  // the proposal, returned at once
    auto const faults = testing::check_trajectory_validity(*result, *scene.environment, scene.arm, scene.left,
                                                           scene.right, planner.delta_time);
    EXPECT_TRUE(faults.empty()) << faults.front();
}

}  // namespace
}  // namespace velkor
