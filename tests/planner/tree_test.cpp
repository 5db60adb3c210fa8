#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <velkor/environment/environment.hpp>
#include <velkor/error.hpp>
#include <velkor/sampling_based/tree.hpp>

#include "support/scenes/mbm_problems.hpp"
#include "support/test_arm.hpp"

namespace velkor {
namespace {

using sampling_based::Tree;
using velkor::testing::JointSpec;
using velkor::testing::TestArm;

constexpr double inf = std::numeric_limits<double>::infinity();

// A three-axis arm (base turn about z, shoulder and elbow about y) whose base
// turn is unlimited. Tilted forward it reaches a box standing in front of it,
// so turning from one side to the other along the straight line is blocked;
// raising the arm clears the box.
std::shared_ptr<TestArm> make_arm() {
    auto arm = std::make_shared<TestArm>(std::vector<JointSpec>{{{0, 0, 0.3}, 2}, {{0, 0, 0.1}, 1}, {{0, 0, 0.5}, 1}},
                                         TestArm::LinkShape::Capsule, 0.04, Eigen::Vector3d(0, 0, 0.4));
    arm->min_position = {-inf, -2.0, -2.0};
    arm->max_position = {inf, 2.0, 2.0};
    return arm;
}

struct Scene {
    std::shared_ptr<TestArm> arm = make_arm();
    std::shared_ptr<Robot> robot = arm;
    Environment environment{robot};
    Tree::CollisionCheck check{environment.collision, robot, false};

    explicit Scene(bool blocked, float margin = 0.0f) {
        if (blocked) {
            environment.add_obstacle(Box{0.2f, 0.3f, 0.4f}, Frame::from_translation(0.75, 0, 0.6), "000000", margin);
        }
    }
    Tree tree() { return Tree(3, &check, arm->min_position, arm->max_position); }
};

std::vector<double> const start{-1.2, 1.0, 0.5};
std::vector<double> const goal{1.2, 1.0, 0.5};

double length_of(std::vector<float> const& a, std::vector<float> const& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return std::sqrt(sum);
}

TEST(SampleBasedTree, AFreeStraightLineIsTheWholePath) {
    Scene scene(false);
    Tree tree = scene.tree();
    auto const result = tree.plan(start, goal);
    ASSERT_TRUE(result.has_value());
    std::vector<std::vector<float>> const expected{{-1.2f, 1.0f, 0.5f}, {1.2f, 1.0f, 0.5f}};
    EXPECT_EQ(result->first, expected);
    EXPECT_FLOAT_EQ(result->second, 2.4f);
}

// The tree works against a box inflated by a margin; an independent world
// without the margin then walks every node and every straight segment at a
// spacing far finer than the tree's. Trees from either end give a path from
// start to goal as well, and so do two that never draw their target: they are
// joined where they come close.
TEST(SampleBasedTree, ADetourAroundABlockedLineIsCollisionFree) {
    Scene independent(true);
    std::shared_ptr<Robot> checked = independent.robot;
    for (int run = 0; run < 9; ++run) {
        Scene scene(true, 0.1f);
        Tree tree = scene.tree();
        tree.resolution = 0.05f;  // fine enough that no segment passes through the box
        bool const joined = run % 3 == 2;
        if (joined) {
            tree.sampler.goal_bias = 0.0f;
            tree.max_iterations = 2048;
        }
        auto const result = run % 3 == 0 ? tree.plan(start, goal) : tree.plan_from_either_end(start, goal);
        ASSERT_TRUE(result.has_value()) << run;
        auto const& [path, length] = *result;
        ASSERT_GE(path.size(), 3u);
        EXPECT_EQ(path.front(), std::vector<float>(start.begin(), start.end()));
        EXPECT_EQ(path.back(), std::vector<float>(goal.begin(), goal.end()));

        // The straight line itself does collide in the independent world.
        auto colliding = [&](std::vector<double> const& q) {
            independent.environment.collision->update_joint_position(checked, q);
            return independent.environment.collision->check_collision(checked, false);
        };
        EXPECT_TRUE(colliding({0.0, 1.0, 0.5}));

        double total = 0;
        for (std::size_t k = 0; k < path.size(); ++k) {
            for (float v : path[k]) ASSERT_TRUE(std::isfinite(v)) << run;
            EXPECT_GE(path[k][1], -2.0f);
            EXPECT_LE(path[k][1], 2.0f);
            EXPECT_GE(path[k][2], -2.0f);
            EXPECT_LE(path[k][2], 2.0f);
            if (k == 0) continue;
            double const d = length_of(path[k - 1], path[k]);
            total += d;
            int const steps = int(std::ceil(d / 0.002));
            for (int i = 0; i <= steps; ++i) {
                double const t = double(i) / steps;
                std::vector<double> q(3);
                for (int j = 0; j < 3; ++j) q[j] = path[k - 1][j] + (double(path[k][j]) - path[k - 1][j]) * t;
                ASSERT_FALSE(colliding(q)) << "run " << run << ", segment " << k << " at " << t;
            }
        }
        EXPECT_NEAR(length, total, 1e-4);
        EXPECT_GT(length, 2.4f);  // longer than the blocked straight line
    }
}

TEST(SampleBasedTree, AGoalInCollisionGivesNothing) {
    Scene scene(true);
    Tree tree = scene.tree();
    EXPECT_FALSE(tree.plan(start, {0.0, 1.0, 0.5}).has_value());
    EXPECT_FALSE(tree.plan_from_either_end(start, {0.0, 1.0, 0.5}).has_value());
}

TEST(SampleBasedTree, InfiniteLimitsAreSampledWithinFiniteBounds) {
    std::shared_ptr<Robot> turntable = std::make_shared<TestArm>(std::vector<JointSpec>{{{0, 0, 0.1}, 2}});
    Environment environment(turntable);
    Tree::CollisionCheck const check{environment.collision, turntable, false};
    struct Case {
        double min, max, start, goal, low, high;
    };
    double const turn = 2 * M_PI;
    for (auto const& c :
         {Case{-1.0, 1.0, 0.0, 0.5, -1.0, 1.0}, Case{-inf, inf, -0.5, 2.0, -0.5 - turn, 2.0 + turn},
          Case{-inf, 1.0, 3.0, 2.0, 1.0 - turn, 1.0}, Case{0.5, inf, -1.0, 0.0, 0.5, 0.5 + turn},
          // Beyond single precision, where the tree works: as if infinite.
          Case{-1e39, 1e300, -0.5, 2.0, -0.5 - turn, 2.0 + turn}, Case{-1e39, 1.0, 3.0, 2.0, 1.0 - turn, 1.0}}) {
        Tree tree(1, &check, {c.min}, {c.max});
        auto const [low, high] = tree.sampling_bounds({float(c.start)}, {float(c.goal)});
        EXPECT_NEAR(low[0], c.low, 1e-6) << c.min << " " << c.max;
        EXPECT_NEAR(high[0], c.high, 1e-6) << c.min << " " << c.max;
        EXPECT_LE(low[0], high[0]);
    }
}

// A base turn limited beyond single precision: samples there were infinite,
// a step toward one no number, and such a point joined the path as free.
TEST(SampleBasedTree, LimitsBeyondSinglePrecisionGiveAFinitePath) {
    for (int run = 0; run < 6; ++run) {
        Scene scene(true, 0.1f);
        scene.arm->min_position[0] = -1e39;
        scene.arm->max_position[0] = 1e300;
        Tree tree = scene.tree();
        tree.resolution = 0.05f;
        auto const result = run % 2 == 0 ? tree.plan(start, goal) : tree.plan_from_either_end(start, goal);
        ASSERT_TRUE(result.has_value()) << run;
        for (auto const& point : result->first) {
            for (float v : point) ASSERT_TRUE(std::isfinite(v)) << run;
        }
        EXPECT_TRUE(std::isfinite(result->second)) << run;
    }
}

TEST(SampleBasedTree, BadInputIsAVelkorError) {
    Scene scene(false);
    Tree::CollisionCheck const empty{};
    double const nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> const lo{-1, -1, -1}, hi{1, 1, 1};
    struct Build {
        std::size_t dof;
        Tree::CollisionCheck const* check;
        std::vector<double> min, max;
    };
    for (auto const& b : {Build{3, nullptr, lo, hi}, Build{2, &scene.check, {-1, -1}, {1, 1}}, Build{3, &empty, lo, hi}, Build{3, &scene.check, {-1, -1}, hi},
                          Build{3, &scene.check, lo, {1, 1, 1, 1}}, Build{0, &scene.check, {}, {}},
                          Build{3, &scene.check, {-1, nan, -1}, hi}, Build{3, &scene.check, {-1, 2, -1}, hi}}) {
        EXPECT_THROW(Tree(b.dof, b.check, b.min, b.max), VelkorError);
    }
    Tree tree = scene.tree();
    for (auto const& [s, g] : std::vector<std::pair<std::vector<double>, std::vector<double>>>{
             {{0, 0}, goal},
             {start, {0, 0, 0, 0}},
             {{nan, 0, 0}, goal},
             {start, {0, inf, 0}},
             {{-inf, 0, 0}, goal},
             {{1e300, 1.0, 0.5}, goal},    // no single-precision number
             {{1e38, 1.0, 0.5}, goal}}) {  // too long a segment to test
        EXPECT_THROW(tree.plan(s, g), VelkorError);
    }
    // A segment spacing that is no positive number tested nothing inside a
    // segment (and passed the blocked straight line) or never ended; one so
    // fine that the points overflow their count tested none either.
    Scene blocked(true);
    for (float resolution : {0.0f, std::numeric_limits<float>::quiet_NaN(), -1.0f, 1e-12f}) {
        Tree bad = blocked.tree();
        bad.resolution = resolution;
        EXPECT_THROW(bad.plan(start, goal), VelkorError) << resolution;
        Tree::Path path{{-1.2f, 1.0f, 0.5f}, {-1.2f, 0.0f, 0.0f}, {1.2f, 1.0f, 0.5f}};
        EXPECT_THROW(bad.shortcut(path), VelkorError) << resolution;
    }
}

TEST(SampleBasedTree, ShortcutKeepsTheEndsAndJoinsWhatIsFree) {
    Scene scene(true);
    Tree tree = scene.tree();
    tree.resolution = 0.05f;  // segments over the box are judged along their length
    // In free space every detour collapses to its two ends.
    Tree::Path free{{-2.0f, 0.0f, 0.0f}, {-2.0f, 0.5f, 0.0f}, {-2.1f, 0.5f, 0.2f}, {-2.2f, 0.0f, 0.0f}};
    tree.shortcut(free);
    EXPECT_EQ(free, (Tree::Path{{-2.0f, 0.0f, 0.0f}, {-2.2f, 0.0f, 0.0f}}));
    // Over the box: from one side, up, across and down; the blocked line keeps
    // at least one inner point.
    Tree::Path over{{-1.2f, 1.0f, 0.5f}, {-1.2f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.2f, 0.0f, 0.0f}, {1.2f, 1.0f, 0.5f}};
    tree.shortcut(over);
    EXPECT_GE(over.size(), 3u);
    EXPECT_LT(over.size(), 5u);
    EXPECT_EQ(over.front(), (std::vector<float>{-1.2f, 1.0f, 0.5f}));
    EXPECT_EQ(over.back(), (std::vector<float>{1.2f, 1.0f, 0.5f}));
}

// The sphere filter spares the segment tests only points it proves free: in
// two copies of each MotionBenchMaker scene kind, one without the filter,
// the tree grows alike and ends with the same path, the world posed alike.
TEST(SampleBasedTree, TheSphereFilterChangesNoPath) {
    auto const problems = scenes::load_mbm_problems(VELKOR_SOURCE_DIR "/tests/data/mbm-panda/panda_problems.json");
    std::map<std::string, scenes::MbmProblem> first;
    for (auto const& problem : problems) first.emplace(problem.scene, problem);
    int solved = 0;
    for (auto const& [scene, problem] : first) {
        std::array<scenes::MbmWorld, 2> worlds{scenes::make_mbm_world(problem), scenes::make_mbm_world(problem)};
        worlds[1].environment->collision->sphere_filter_enabled = false;
        std::array<std::optional<std::pair<Tree::Path, float>>, 2> paths;
        std::array<std::vector<double>, 2> posed;
        for (std::size_t w = 0; w < 2; ++w) {
            std::shared_ptr<Robot> const robot = worlds[w].robot;
            Tree::CollisionCheck const check{worlds[w].environment->collision, robot, false};
            Tree tree(robot->get_degrees_of_freedom(), &check, robot->get_min_position(), robot->get_max_position());
            tree.resolution = 0.05f;
            tree.max_step = 0.5f;
            tree.max_iterations = 2000;
            tree.refine_iterations = 64;
            tree.sampler.generator.seed(11);
            paths[w] = tree.plan_from_either_end(problem.start, problem.goal);
            if (paths[w]) tree.shortcut(paths[w]->first);
            posed[w] = worlds[w].environment->collision->posed_position(*robot);
        }
        ASSERT_EQ(paths[0].has_value(), paths[1].has_value()) << scene;
        if (paths[0]) {
            EXPECT_EQ(paths[0]->first, paths[1]->first) << scene;
            EXPECT_EQ(paths[0]->second, paths[1]->second) << scene;
            ++solved;
        }
        EXPECT_EQ(posed[0], posed[1]) << scene;
    }
    EXPECT_GT(solved, 3);
}

}  // namespace
}  // namespace velkor
