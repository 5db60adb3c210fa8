#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <velkor/environment/environment.hpp>
#include <velkor/error.hpp>
#include <velkor/flattening.hpp>
#include <velkor/tervak/calculator.hpp>
#include <velkor/trajectory_collision.hpp>

#include "support/reference_urdf.hpp"
#include "support/scenes/mbm_problems.hpp"
#include "support/test_arm.hpp"
#include "support/two_arm_robot.hpp"

namespace velkor {
namespace {

using velkor::testing::TestArm;

// The six-axis test arm tilts its upper arm (second joint, about y at a
// height of 0.4 m) from upright to 1 rad towards +x; a small sphere can be
// put on the arm's way at a given tilt.
class TrajectoryCollision : public ::testing::Test {
protected:
    TrajectoryCollision() {
        tervak::InputParameter input(6);
        input.current_position.assign(6, 0.0);
        input.current_velocity.assign(6, 0.0);
        input.current_acceleration.assign(6, 0.0);
        input.target_position.assign(6, 0.0);
        input.target_position[1] = 1.0;
        input.target_velocity.assign(6, 0.0);
        input.target_acceleration.assign(6, 0.0);
        input.max_velocity.assign(6, 2.0);
        input.max_acceleration.assign(6, 10.0);
        input.max_jerk.assign(6, 100.0);
        tervak::Calculator calculator(6);
        EXPECT_EQ(calculator.calculate(input, trajectory, 0.001), 0);
    }

    // A sphere touching the upper arm 0.8 m from the joint when tilted by `angle`.
    void block_at(double angle) {
        environment.add_obstacle(velkor::Sphere{0.02f},
                                 Frame::from_translation(0.8 * std::sin(angle), 0, 0.4 + 0.8 * std::cos(angle)),
                                 "000000", 0.0f);
    }

    Collision& world() { return *environment.collision; }

    std::shared_ptr<TestArm> arm = std::make_shared<TestArm>();
    std::shared_ptr<Robot> robot = arm;
    Environment environment{robot};
    tervak::Trajectory trajectory;
};

TEST_F(TrajectoryCollision, AFreeTrajectoryPassesBothTests) {
    EXPECT_FALSE(check_trajectory_collision(world(), robot, trajectory));
    EXPECT_EQ(world().recent_collision_count, 0u);
    float min_distance = 0.5f;
    world().enable_distance(true);
    EXPECT_FALSE(sweep_trajectory_collision(world(), robot, trajectory, min_distance));
    EXPECT_EQ(min_distance, 0.5f);
}

TEST_F(TrajectoryCollision, HitsAreRememberedOneStepTowardsTheMiddle) {
    double const h = world().sweep_time_step;
    double const T = trajectory.duration;
    struct Case {
        double angle;
        double fraction;  // start side: (0 + h) / T; goal side: (T - h) / T
    };
    for (auto const& c : {Case{0.0, h / T}, Case{1.0, (T - h) / T}}) {
        Environment scene(robot);
        scene.add_obstacle(velkor::Sphere{0.02f},
                           Frame::from_translation(0.8 * std::sin(c.angle), 0, 0.4 + 0.8 * std::cos(c.angle)), "000000",
                           0.0f);
        EXPECT_TRUE(check_trajectory_collision(*scene.collision, robot, trajectory)) << c.angle;
        EXPECT_EQ(scene.collision->recent_collision_count, 1u);
        EXPECT_DOUBLE_EQ(scene.collision->recent_collision_times[0], c.fraction) << c.angle;
    }
}

TEST_F(TrajectoryCollision, RecentTimesAreTriedFirstAndOverwrittenInTurn) {
    block_at(1.0);  // only the goal pose collides
    world().recent_collision_times = {0.1, 0.2, 0.3};
    world().recent_collision_count = 3;
    EXPECT_TRUE(check_trajectory_collision(world(), robot, trajectory));
    // The fourth fraction replaces entry 0.
    EXPECT_EQ(world().recent_collision_count, 4u);
    double const fraction = world().recent_collision_times[0];
    EXPECT_LT(fraction, 1.0);
    EXPECT_EQ(world().recent_collision_times[1], 0.2);

    // A cached time that collides answers at once and records nothing.
    world().recent_collision_times[1] = 1.0;
    EXPECT_TRUE(check_trajectory_collision(world(), robot, trajectory));
    EXPECT_EQ(world().recent_collision_count, 4u);
    EXPECT_EQ(world().recent_collision_times[0], fraction);
}

TEST_F(TrajectoryCollision, ASoftStartLetsTheItemLeaveAnObstacle) {
    arm->item_obstacle = Obstacle("item", velkor::Sphere{0.05f}, Frame::Identity(), "000000", 0);
    arm->flange_to_tcp = Frame::z(0.2);
    world().update_robot(robot);
    // The item sits on the TCP, 1.75 m up at the start, clear of the links.
    environment.add_obstacle(velkor::Sphere{0.02f}, Frame::z(1.78), "000000", 0.0f);
    EXPECT_TRUE(check_trajectory_collision(world(), robot, trajectory));
    world().recent_collision_count = 0;
    world().soft_collision_start = true;
    EXPECT_FALSE(check_trajectory_collision(world(), robot, trajectory));
    float min_distance = std::numeric_limits<float>::max();
    world().enable_distance(true);
    EXPECT_FALSE(sweep_trajectory_collision(world(), robot, trajectory, min_distance));
    // A soft goal does not excuse the start.
    world().soft_collision_start = false;
    world().soft_collision_goal = true;
    EXPECT_TRUE(sweep_trajectory_collision(world(), robot, trajectory, min_distance));
}

TEST_F(TrajectoryCollision, TheFullPassReportsTheDeepestPenetration) {
    block_at(0.5);
    world().enable_distance(true);
    float min_distance = std::numeric_limits<float>::max();
    std::uint64_t const count = world().recent_collision_count;
    EXPECT_TRUE(sweep_trajectory_collision(world(), robot, trajectory, min_distance));
    EXPECT_LT(min_distance, 0.0f);
    EXPECT_EQ(world().recent_collision_count, count);  // records nothing
    float deeper = -1.0f;
    EXPECT_TRUE(sweep_trajectory_collision(world(), robot, trajectory, deeper));
    EXPECT_EQ(deeper, -1.0f);  // never raised
    EXPECT_TRUE(check_trajectory_collision(world(), robot, trajectory));
    // Told to give up at any contact, it stops at the first colliding sample,
    // no deeper than the deepest; given up only below the deepest, it finds it.
    float first = std::numeric_limits<float>::max();
    EXPECT_TRUE(sweep_trajectory_collision(world(), robot, trajectory, first, std::numeric_limits<float>::max()));
    EXPECT_GE(first, min_distance);
    EXPECT_LT(first, std::numeric_limits<float>::max());
    float full = std::numeric_limits<float>::max();
    EXPECT_TRUE(sweep_trajectory_collision(world(), robot, trajectory, full, min_distance - 1.0f));
    EXPECT_EQ(full, min_distance);
}

TEST_F(TrajectoryCollision, TheNextSweepLooksFirstWhereTheLastWentDeepest) {
    block_at(0.5);
    world().enable_distance(true);
    EXPECT_LT(world().deepest_sweep_fraction, 0.0);
    float deepest = std::numeric_limits<float>::max();
    EXPECT_TRUE(sweep_trajectory_collision(world(), robot, trajectory, deepest));
    double const fraction = world().deepest_sweep_fraction;
    EXPECT_GT(fraction, 0.0);
    EXPECT_LT(fraction, 1.0);
    // Stopped at its first contact, the next sweep has met the deepest sample.
    float first = std::numeric_limits<float>::max();
    EXPECT_TRUE(sweep_trajectory_collision(world(), robot, trajectory, first, std::numeric_limits<float>::max()));
    EXPECT_EQ(first, deepest);
    // A guess that misleads changes no full pass.
    for (double const guess : {0.0, 0.3, 1.0}) {
        world().deepest_sweep_fraction = guess;
        float full = std::numeric_limits<float>::max();
        EXPECT_TRUE(sweep_trajectory_collision(world(), robot, trajectory, full));
        EXPECT_EQ(full, deepest) << guess;
        EXPECT_DOUBLE_EQ(world().deepest_sweep_fraction, fraction) << guess;
    }
}

// Two samples of the upper arm tilting by 1 rad: free at both, and without
// obstacles free between them; a sphere the arm passes halfway between them
// is found although both samples stay free.
TEST_F(TrajectoryCollision, AContactBetweenSamplesIsFound) {
    Trajectory sampled(6);
    sampled.times = {0.0, 1.0};
    sampled.positions = {std::vector<double>(6, 0.0), std::vector<double>(6, 0.0)};
    sampled.positions[1][1] = 1.0;
    sampled.velocities = sampled.accelerations = {std::vector<double>(6, 0.0), std::vector<double>(6, 0.0)};
    sampled.duration = 1.0;
    EXPECT_FALSE(check_samples_collision(world(), robot, sampled));
    block_at(0.5);
    for (auto const& position : sampled.positions) EXPECT_FALSE(environment.check_collision(robot, position));
    EXPECT_TRUE(check_samples_collision(world(), robot, sampled));
    // Soft ends allow contacts only until the robot is first free: here at
    // once, so that the lines between the samples are tested as before.
    for (auto const& [start, goal] : {std::pair{true, false}, {false, true}, {true, true}}) {
        world().soft_collision_start = start;
        world().soft_collision_goal = goal;
        EXPECT_TRUE(check_samples_collision(world(), robot, sampled)) << start << goal;
    }
    world().soft_collision_start = world().soft_collision_goal = false;
}

// The same on a robot of two arms, whose motion is not bounded as a whole:
// the left arm tilts as above, and the sphere it passes halfway is found.
TEST(TrajectoryCollisionOfTwoArms, AContactBetweenSamplesIsFound) {
    auto const robot = std::make_shared<velkor::testing::TwoArmRobot>();
    Environment environment(robot);
    Trajectory sampled(12);
    sampled.times = {0.0, 1.0};
    sampled.positions = {std::vector<double>(12, 0.0), std::vector<double>(12, 0.0)};
    sampled.positions[1][1] = 1.0;
    sampled.velocities = sampled.accelerations = sampled.positions;
    sampled.duration = 1.0;
    EXPECT_FALSE(check_samples_collision(*environment.collision, robot, sampled));
    environment.add_obstacle(velkor::Sphere{0.02f},
                             Frame::from_translation(0.8 * std::sin(0.5), 0.6, 0.4 + 0.8 * std::cos(0.5)), "000000",
                             0.0f);
    for (auto const& position : sampled.positions) EXPECT_FALSE(environment.check_collision(robot, position));
    EXPECT_TRUE(check_samples_collision(*environment.collision, robot, sampled));
}

TEST_F(TrajectoryCollision, TheCertifiedTestPassesAFreeMotionAndFindsAnObstacle) {
    bool proven = false;
    EXPECT_FALSE(certify_trajectory_collision(world(), robot, trajectory, &proven));
    EXPECT_TRUE(proven);
    // With a soft end the allowance is checked at samples only: free, but not proven.
    world().soft_collision_goal = true;
    EXPECT_FALSE(certify_trajectory_collision(world(), robot, trajectory, &proven));
    EXPECT_FALSE(proven);
    world().soft_collision_goal = false;
    block_at(0.5);
    proven = true;
    EXPECT_TRUE(certify_trajectory_collision(world(), robot, trajectory, &proven));
    EXPECT_FALSE(proven);
}

// With soft ends the samples keep their allowances, and from the first
// sample free of every contact to the last the curve is proven free: a
// sphere that the arm passes between two coarse samples is found.
TEST_F(TrajectoryCollision, TheCertifiedTestWithSoftEndsFindsAContactBetweenSamples) {
    world().sweep_time_step = 0.2;
    // Halfway between two samples in the middle of the motion.
    double const t = 0.2 * std::floor(trajectory.duration / 2 / 0.2) + 0.1;
    std::vector<double> q(6), v(6), a(6);
    trajectory.at_time(t, q, v, a);
    environment.add_obstacle(velkor::Sphere{0.005f},
                             Frame::from_translation(0.8 * std::sin(q[1]), 0, 0.4 + 0.8 * std::cos(q[1])), "000000",
                             0.0f);
    for (auto const& [start, goal] : {std::pair{true, false}, {false, true}, {true, true}}) {
        world().soft_collision_start = start;
        world().soft_collision_goal = goal;
        ASSERT_FALSE(check_trajectory_collision(world(), robot, trajectory)) << "the samples pass it";
        bool proven = true;
        EXPECT_TRUE(certify_trajectory_collision(world(), robot, trajectory, &proven)) << start << goal;
        EXPECT_FALSE(proven);
    }
    world().soft_collision_start = world().soft_collision_goal = false;
}

// The certified test samples only some of its samples before its proof:
// wherever on the way a small sphere stands, it finds what the sampled test
// finds.
TEST_F(TrajectoryCollision, TheCertifiedTestFindsEveryObstacleOnTheWay) {
    for (double const angle : {0.0, 0.02, 0.1, 0.37, 0.5, 0.61, 0.83, 0.98, 1.0}) {
        Environment blocked{robot};
        blocked.add_obstacle(velkor::Sphere{0.005f},
                             Frame::from_translation(0.8 * std::sin(angle), 0, 0.4 + 0.8 * std::cos(angle)), "000000",
                             0.0f);
        EXPECT_TRUE(check_trajectory_collision(*blocked.collision, robot, trajectory)) << angle;
        EXPECT_TRUE(certify_trajectory_collision(*blocked.collision, robot, trajectory)) << angle;
    }
}

// The arm comes to rest next to a sphere, a few micrometres short of it or
// into it: where it all but rests, its lines are shorter than the curve may
// stray from them, yet a rest short of the sphere is proven free and one
// into it is a contact.
TEST_F(TrajectoryCollision, TheCertifiedTestSettlesARestNextToAnObstacle) {
    auto const scene_with_sphere_at = [&](double angle) {
        auto scene = std::make_unique<Environment>(robot);
        scene->add_obstacle(velkor::Sphere{0.02f},
                            Frame::from_translation(0.8 * std::sin(angle), 0, 0.4 + 0.8 * std::cos(angle)), "000000",
                            0.0f);
        return scene;
    };
    // The sphere's angle beyond the rest (1 rad) from which the arm at rest is clear of it.
    std::vector<double> rest(6, 0.0);
    rest[1] = 1.0;
    double clear = 1.5, touching = 1.0;
    for (int i = 0; i < 60; ++i) {
        double const angle = 0.5 * (clear + touching);
        (scene_with_sphere_at(angle)->check_collision(robot, rest) ? touching : clear) = angle;
    }
    // The sphere moves along the arc on which the arm's tip moves, 0.8 m from the joint.
    for (double const gap : {-1e-4, -1e-5, -3e-6, 3e-6, 1e-5, 1e-4}) {
        auto const scene = scene_with_sphere_at(clear + gap / 0.8);
        bool proven = gap < 0;
        EXPECT_EQ(certify_trajectory_collision(*scene->collision, robot, trajectory, &proven), gap < 0) << gap;
        EXPECT_EQ(proven, gap > 0) << gap;
    }
}

TEST_F(TrajectoryCollision, ASpacingThatIsNotPositiveIsAnError) {
    for (double step : {0.0, -0.01, std::numeric_limits<double>::quiet_NaN()}) {
        world().sweep_time_step = step;
        float min_distance = 0.0f;
        EXPECT_THROW(check_trajectory_collision(world(), robot, trajectory), VelkorError) << step;
        EXPECT_THROW(sweep_trajectory_collision(world(), robot, trajectory, min_distance), VelkorError) << step;
    }
}

// The sphere filter spares exact tests whose answer is "free", nothing else:
// the same calls in two copies of each MotionBenchMaker scene kind, one with
// the filter and one without, give the same answers and leave the same state
// (remembered contacts, deepest sweep, posed position).
TEST(TrajectoryCollisionFilter, TheSphereFilterChangesNoAnswerAndNoState) {
    auto const problems = scenes::load_mbm_problems(VELKOR_SOURCE_DIR "/tests/data/mbm-panda/panda_problems.json");
    std::map<std::string, scenes::MbmProblem> first;
    for (auto const& problem : problems) first.emplace(problem.scene, problem);
    std::mt19937 random(3);
    int colliding = 0, free = 0;
    // The catalogue Panda, and the Panda read from its maker's URDF file
    // (a fixed joint in its chain, two finger entries that move nothing of it).
    for (bool const urdf : {false, true}) {
        for (auto const& [scene, problem] : first) {
            auto const arm_of = [&] { return urdf ? testing::reference_arm(VELKOR_SOURCE_DIR, "panda") : nullptr; };
            std::array<scenes::MbmWorld, 2> worlds{scenes::make_mbm_world(problem, arm_of()),
                                                   scenes::make_mbm_world(problem, arm_of())};
            ASSERT_NE(worlds[0].environment->collision->sphere_filter(worlds[0].robot), nullptr) << scene;
            worlds[1].environment->collision->sphere_filter_enabled = false;
            for (auto& world : worlds) world.environment->collision->enable_distance(true);
            auto const& arm = *worlds[0].robot;
            std::size_t const dof = arm.degrees_of_freedom;
            tervak::InputParameter input(dof);
            input.current_velocity.assign(dof, 0.0);
            input.current_acceleration.assign(dof, 0.0);
            input.target_velocity.assign(dof, 0.0);
            input.target_acceleration.assign(dof, 0.0);
            input.max_velocity = arm.max_velocity;
            input.max_acceleration = arm.max_acceleration;
            input.max_jerk = arm.max_jerk;
            auto const random_free = [&] {
                while (true) {
                    std::vector<double> q(dof);
                    for (std::size_t j = 0; j < dof; ++j) {
                        q[j] = std::uniform_real_distribution<double>(arm.min_position[j], arm.max_position[j])(random);
                    }
                    if (!worlds[1].environment->check_collision(worlds[1].robot, q)) return q;
                }
            };
            tervak::Calculator calculator(dof);
            for (int k = 0; k < 12; ++k) {
                input.current_position = random_free();
                input.target_position = random_free();
                tervak::Trajectory trajectory;
                ASSERT_EQ(calculator.calculate(input, trajectory, 0.001), 0);
                std::array<std::vector<double>, 2> answers;
                for (std::size_t w = 0; w < 2; ++w) {
                    auto& collision = *worlds[w].environment->collision;
                    std::shared_ptr<Robot> const robot = worlds[w].robot;
                    bool proven = false;
                    float distance = 0.5f;
                    answers[w] = {double(check_trajectory_collision(collision, robot, trajectory)),
                                  double(certify_trajectory_collision(collision, robot, trajectory, &proven)),
                                  double(proven),
                                  double(sweep_trajectory_collision(collision, robot, trajectory, distance)),
                                  distance,
                                  collision.deepest_sweep_fraction,
                                  double(collision.recent_collision_count)};
                    answers[w].insert(answers[w].end(), collision.recent_collision_times.begin(),
                                      collision.recent_collision_times.end());
                    auto const posed = collision.posed_position(*robot);
                    answers[w].insert(answers[w].end(), posed.begin(), posed.end());
                    Eigen::Vector3d const tcp = worlds[w].robot->tcp_position().translation();
                    answers[w].insert(answers[w].end(), tcp.data(), tcp.data() + 3);
                }
                EXPECT_EQ(answers[0], answers[1]) << (urdf ? "URDF " : "") << scene << " trajectory " << k;
                (answers[1][0] != 0.0 ? colliding : free) += 1;
            }
        }
    }
    // Both answers are covered.
    EXPECT_GT(colliding, 20);
    EXPECT_GT(free, 20);
}

TEST(Flattening, PositionsBecomeOneVectorAndBack) {
    std::vector<std::vector<double>> const positions = {{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(to_flattened(positions, 3), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(from_flattened(to_flattened(positions, 3), 3), positions);
    EXPECT_EQ(from_flattened({1, 2, 3, 4, 5, 6, 7}, 3), positions);  // the 7 fills no position
    EXPECT_TRUE(from_flattened({1, 2}, 3).empty());
    EXPECT_TRUE(from_flattened({1, 2}, 0).empty());
    EXPECT_EQ(repeat_vector({1, 2}, 3), (std::vector<double>{1, 2, 1, 2, 1, 2}));
    EXPECT_TRUE(repeat_vector({1, 2}, 0).empty());
}

}  // namespace
}  // namespace velkor
