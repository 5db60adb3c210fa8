// The scenes keep their promises: the pairs have the character they are
// named for, and the random configurations are free, within the limits and
// repeatable.

#include <gtest/gtest.h>

#include <velkor/obstacle.hpp>

#include "support/scenes/random_configurations.hpp"
#include "support/scenes/scene.hpp"
#include "support/scenes/straight_line.hpp"

namespace velkor::scenes {
namespace {

// Each test runs once per pair of arm and layout, and googletest builds a new fixture for each
// run, so both scenes are fresh every time. The two are made alike except for the planning margin
// given to the padded one. Configurations are read from the plain scene and may be checked in
// either.
class ScenePromises : public ::testing::TestWithParam<std::tuple<Arm, Layout>> {
protected:
    Scene scene = make_scene(std::get<0>(GetParam()), std::get<1>(GetParam()));
    Scene padded = make_scene(std::get<0>(GetParam()), std::get<1>(GetParam()), planning_margin);

    // Free ends must stay free with the planning margin.
    bool collides(std::vector<double> const& q) { return padded.environment->check_collision(padded.robot, q); }
    // Looks in the scene without the margin, so a hit is owed to the obstacles themselves and not
    // to their padding. Returns nothing when the line is free.
    std::optional<double> line(JointPair const& pair) {
        return first_collision_on_line(*scene.environment, scene.robot, pair.start, pair.goal);
    }
};

TEST_P(ScenePromises, TheFreePairAndItsStraightLineAreFree) {
    EXPECT_FALSE(collides(scene.free_pair.start));
    EXPECT_FALSE(collides(scene.free_pair.goal));
    EXPECT_EQ(first_collision_on_line(*padded.environment, padded.robot, scene.free_pair.start, scene.free_pair.goal),
              std::nullopt);
}

TEST_P(ScenePromises, DetourPairsAreFreeAtBothEndsButNotOnTheStraightLine) {
    ASSERT_GE(scene.detour_pairs.size(), 2u);
    // The ends are checked with the margin and the line without it. Each check is thus the
    // stricter one: free even when padded, blocked even when not.
    for (auto const& pair : scene.detour_pairs) {
        EXPECT_FALSE(collides(pair.start)) << pair.name;
        EXPECT_FALSE(collides(pair.goal)) << pair.name;
        auto const hit = line(pair);
        ASSERT_TRUE(hit.has_value()) << pair.name;
        // The obstacle lies well inside the line, not just next to one end.
        EXPECT_GT(*hit, 0.1) << pair.name;
    }
}

TEST_P(ScenePromises, TheCollidingGoalHitsTheNamedObstacleWithTheNamedLink) {
    auto const& c = scene.goal_in_collision;
    // With a free start, the collision found below belongs to the goal alone.
    EXPECT_FALSE(scene.environment->check_collision(scene.robot, c.pair.start));
    CollisionDetail detail;
    ASSERT_TRUE(scene.environment->check_collision(scene.robot, c.pair.goal, detail));
    // A null obstacle must end the test here, since the names are read through these pointers
    // next.
    ASSERT_NE(detail.robot_obstacle, nullptr);
    ASSERT_NE(detail.other_obstacle, nullptr);
    EXPECT_EQ(detail.robot_obstacle->name, c.link);
    EXPECT_EQ(detail.other_obstacle->name, c.obstacle);
}

TEST_P(ScenePromises, TheOutsideGoalLeavesExactlyOneLimit) {
    auto const& q = scene.goal_outside_limits.goal;
    auto const low = scene.robot->get_min_position();
    auto const high = scene.robot->get_max_position();
    int outside = 0;
    // Each joint adds 0 or 1, whichever side it leaves on. A joint exactly on a limit counts as
    // inside.
    for (std::size_t j = 0; j < q.size(); ++j) outside += q[j] < low[j] || q[j] > high[j];
    EXPECT_EQ(outside, 1);
    EXPECT_FALSE(scene.environment->check_collision(scene.robot, scene.goal_outside_limits.start));
}

TEST_P(ScenePromises, TheUnreachablePoseHasNoInverseKinematics) {
    EXPECT_EQ(scene.robot->inverse_kinematics(scene.unreachable_pose, scene.free_pair.start), std::nullopt);
}

TEST_P(ScenePromises, RandomConfigurationsAreFreeWithinTheLimitsAndRepeatable) {
    RandomConfigurations first(scene.environment, scene.robot, 42);
    RandomConfigurations again(scene.environment, scene.robot, 42);
    RandomConfigurations other(scene.environment, scene.robot, 43);
    auto const low = scene.robot->get_min_position();
    auto const high = scene.robot->get_max_position();
    for (int k = 0; k < 20; ++k) {
        auto const q = first.next();
        // Both generators with seed 42 must be drawn from exactly once per round, or they fall out
        // of step and the comparison loses its meaning.
        EXPECT_EQ(q, again.next());
        EXPECT_NE(q, other.next());
        EXPECT_FALSE(scene.environment->check_collision(scene.robot, q));
        for (std::size_t j = 0; j < q.size(); ++j) {
            EXPECT_GE(q[j], low[j]);
            // The range is half open: a joint may sit on its lower limit but not on its upper one.
            EXPECT_LT(q[j], high[j]);
        }
    }
}

// Two arms times three layouts give six scenes, each run through every test above.
INSTANTIATE_TEST_SUITE_P(Scenes, ScenePromises,
                         ::testing::Combine(::testing::Values(Arm::UR5e, Arm::Panda),
                                            ::testing::Values(Layout::Shelf, Layout::Boxes, Layout::Cage)),
                         SceneName{});

}  // namespace
}  // namespace velkor::scenes
