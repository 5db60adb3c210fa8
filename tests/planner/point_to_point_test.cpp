#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <velkor/custom_robot/custom_robot.hpp>
#include <velkor/environment/environment.hpp>
#include <velkor/error.hpp>
#include <velkor/loss.hpp>
#include <velkor/planner.hpp>
#include <velkor/robots/dual_arm.hpp>
#include <velkor/robots/universal_ur5e.hpp>

#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"
#include "support/trajectory_validity.hpp"
#include "support/wait_until.hpp"

namespace velkor {
namespace {

using Joints = std::vector<double>;

// A UR5e on a table. Turning the base from -1 rad to 1 rad with the arm
// folded forward sweeps the tool through a post standing on the table, so
// the straight joint line collides and the planner has to find a way round.
class PointToPoint : public ::testing::Test {
protected:
    PointToPoint() {
        environment->add_obstacle("table", Box{1.6f, 1.6f, 0.05f}, Frame::from_translation(0.0, 0.0, -0.03), "888888",
                                  0.0f);
        planner.set_seed(7);
    }

    void add_post() {
        environment->add_obstacle("post", Box{0.12f, 0.12f, 0.5f}, Frame::from_translation(0.62, 0.15, 0.25), "ff0000",
                                  0.0f);
    }

    // From the start to the goal exactly (a goal on a region's bound must
    // not be missed by the generator's rounding), and valid as the
    // independent check sees it: limits at the samples and as streamed,
    // free of collisions at the samples and on the lines between them.
    void expect_valid(Trajectory const& trajectory, Joints const& start, Joints const& goal) {
        ASSERT_FALSE(trajectory.positions.empty());
        EXPECT_EQ(trajectory.positions.front(), start);
        EXPECT_EQ(trajectory.positions.back(), goal);
        auto const faults =
            testing::check_trajectory_validity(trajectory, *environment, robot, start, goal, planner.delta_time);
        EXPECT_TRUE(faults.empty()) << testing::joined_faults(faults);
    }

    std::shared_ptr<robots::UniversalUR5e> arm = std::make_shared<robots::UniversalUR5e>();
    std::shared_ptr<Robot> robot = arm;
    std::shared_ptr<Environment> environment = std::make_shared<Environment>(robot);
    Planner planner{environment};
    Joints const left{-1.0, -1.2, 1.5, -1.9, -1.57, 0.0};
    Joints const right{1.0, -1.2, 1.5, -1.9, -1.57, 0.0};
};

TEST_F(PointToPoint, AFreeStraightLineIsTheDirectSolution) {
    auto const result = planner.plan(left, right);
    ASSERT_TRUE(result);
    EXPECT_EQ(planner.last_calculation_result, 0);
    EXPECT_TRUE(planner.last_intermediate_positions.empty());
    EXPECT_NEAR(result->times[1] - result->times[0], 0.002, 1e-12);  // the UR5e's 500 Hz
    expect_valid(*result, left, right);
    EXPECT_EQ(arm->joint_position, right);
}

TEST_F(PointToPoint, AnObstacleOnTheStraightLineIsAvoided) {
    add_post();
    auto const result = planner.plan(left, right);
    ASSERT_TRUE(result);
    EXPECT_EQ(planner.last_calculation_result, 0);
    EXPECT_FALSE(planner.last_intermediate_positions.empty());
    expect_valid(*result, left, right);
}

// What the robot is sent is its samples and the straight joint lines between
// them. A curve proven free holds its samples, but at a coarse control
// period the lines between them leave it by centimetres: those of a path
// round a box cut through it, while only the samples were tested.
TEST_F(PointToPoint, AtACoarseControlPeriodTheLinesBetweenSamplesAreFreeToo) {
    auto const lone = std::make_shared<robots::UniversalUR5e>();
    std::shared_ptr<Robot> const lone_robot = lone;
    auto const scene = std::make_shared<Environment>(lone_robot);
    scene->add_obstacle("box", Box{0.1f, 0.1f, 0.5f}, Frame::from_translation(0.6, 0.15, 0.25), "ff0000", 0.0f);
    Planner coarse(scene, 0.1);
    for (unsigned seed = 1; seed <= 6; ++seed) {
        coarse.set_seed(seed);
        auto const result = coarse.plan(left, right);
        ASSERT_TRUE(result) << seed;
        EXPECT_FALSE(coarse.last_intermediate_positions.empty());
        auto const faults = testing::check_trajectory_validity(*result, *scene, lone_robot, left, right, 0.1);
        EXPECT_TRUE(faults.empty()) << "seed " << seed << ": " << faults.front();
    }
}

// A pick or a place ends a hair's breadth from what it reaches for. Where the
// arm comes to rest, its motion between two positions of the proof is
// shorter than the curve may stray from the line between them: that alone
// must not make the straight way count as a contact (it did below 0.1 mm,
// and the plan went round the block in three times the time).
TEST_F(PointToPoint, AGoalMicrometresFromAnObstacleKeepsTheDirectSolution) {
    Joints const goal{-0.4, -1.3, 1.9, -2.17, -1.57, 0.0};
    auto const unblocked = planner.plan(right, goal);
    ASSERT_TRUE(unblocked);
    ASSERT_TRUE(planner.last_intermediate_positions.empty());
    // A block under the tool, its top as high as the goal allows.
    Eigen::Vector3d const tool = arm->calculate_tcp(goal).translation();
    auto const block_at = [&](Environment& scene, double top) {
        return scene.add_obstacle(Box{0.3f, 0.3f, 0.1f}, Frame::from_translation(tool.x(), tool.y(), top - 0.05),
                                  "ff0000", 0.0f);
    };
    double clear = tool.z() - 0.5, touching = tool.z() + 0.1;
    for (int i = 0; i < 60; ++i) {
        double const top = 0.5 * (clear + touching);
        Environment probe{robot};
        block_at(probe, top);
        (probe.check_collision(robot, goal) ? touching : clear) = top;
    }
    for (double const gap : {1e-4, 1e-5, 3e-6}) {
        auto const block = block_at(*environment, clear - gap);
        auto const result = planner.plan(right, goal);
        ASSERT_TRUE(result) << gap;
        EXPECT_TRUE(planner.last_intermediate_positions.empty()) << gap;
        EXPECT_EQ(result->positions.size(), unblocked->positions.size()) << gap;
        expect_valid(*result, right, goal);
        environment->remove_obstacle(block);
    }
}

TEST_F(PointToPoint, IgnoringCollisionsKeepsTheStraightLine) {
    add_post();
    Motion motion("through", nullptr, left, right);
    motion.ignore_collisions = true;
    auto const result = planner.plan(motion);
    ASSERT_TRUE(result);
    EXPECT_TRUE(planner.last_intermediate_positions.empty());
    EXPECT_EQ(result->motion, "through");
    testing::ValidityTolerances through;
    through.collisions = false;
    auto const faults =
        testing::check_trajectory_validity(*result, *environment, robot, left, right, planner.delta_time, through);
    EXPECT_TRUE(faults.empty()) << testing::joined_faults(faults);
}

TEST_F(PointToPoint, TheSameSeedGivesTheSameTrajectory) {
    add_post();
    planner.set_seed(3);
    auto const first = planner.plan(left, right);
    planner.set_seed(3);
    auto const second = planner.plan(left, right);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->positions, second->positions);
}

TEST_F(PointToPoint, WaypointsArePassedExactly) {
    add_post();
    Joints const above{0.0, -1.7, 1.0, -1.0, -1.57, 0.0};
    Motion motion("via", nullptr, left, right);
    motion.waypoints = {ExactPoint{above}};
    auto const result = planner.plan(motion);
    ASSERT_TRUE(result);
    expect_valid(*result, left, right);
    auto const& kept = planner.last_intermediate_positions;
    EXPECT_NE(std::find(kept.begin(), kept.end(), above), kept.end());
    double closest = 1e9;
    for (auto const& q : result->positions) {
        double distance = 0.0;
        for (std::size_t j = 0; j < q.size(); ++j) distance = std::max(distance, std::abs(q[j] - above[j]));
        closest = std::min(closest, distance);
    }
    EXPECT_LT(closest, 0.05);  // passed within one control period's travel
}

TEST_F(PointToPoint, InvalidRequestsAreRejectedWithTheirMessage) {
    add_post();
    Joints const in_post{0.0, -1.2, 1.5, -1.9, -1.57, 0.0};
    Joints const beyond{0.0, -1.2, 3.5, -1.9, -1.57, 0.0};
    struct Case {
        std::string name;
        Joints start;
        Joints goal;
        std::size_t waypoints;
        bool ignore;
        std::string message;
        Joints start_velocity = {};  // none: at rest
    };
    std::vector<Case> const cases{
        {"short start", {0.0, 1.0}, right, 0, false,
         "Start waypoint has different degrees of freedom (2) than the robot (6)."},
        {"short goal", left, {0.0}, 0, false, "Goal waypoint has different degrees of freedom (1) than the robot (6)."},
        {"goal beyond limits", left, beyond, 0, false,
         "Goal position [0, -1.2, 3.5, -1.9, -1.57, 0] is outside of the robot's limits of [-6.283, -6.283, -3.142, "
         "-6.283, -6.283, -6.283] and [6.283, 6.283, 3.142, 6.283, 6.283, 6.283]."},
        {"start in collision", in_post, right, 0, true, "Start state at joint position [0, -1.2, 1.5, -1.9, -1.57, 0]"},
        {"goal in collision", left, in_post, 0, false, "Goal state at joint position [0, -1.2, 1.5, -1.9, -1.57, 0]"},
        {"four waypoints", left, right, 4, false, "Currently, only up to 3 intermediate waypoints are supported."},
        {"short start velocity", left, right, 0, false,
         "Start velocity has different degrees of freedom (3) than the robot (6).", {0.1, 0.0, 0.0}},
        {"start velocity not finite", left, right, 0, false, "Start velocity [0, nan, 0, 0, 0, 0] is not finite.",
         {0.0, NAN, 0.0, 0.0, 0.0, 0.0}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Motion motion("", nullptr, Point{left}, Point{right});
        motion.ignore_collisions = c.ignore;
        for (std::size_t k = 0; k < c.waypoints; ++k) motion.waypoints.push_back(ExactPoint{left});
        try {
            Waypoint const start = c.start_velocity.empty() ? Waypoint(c.start) : Waypoint(c.start, c.start_velocity);
            planner.__plan(start, Waypoint(c.goal), robot, motion);
            ADD_FAILURE() << "no error";
        } catch (VelkorError const& e) {
            EXPECT_EQ(e.category, "planner");
            EXPECT_EQ(e.message.rfind(c.message, 0), 0u) << e.message;
        }
    }

    // Limits so low that no trajectory could ever be sampled: refused at
    // once, not after a search through ever longer trajectories.
    auto const saved = arm->max_velocity;
    arm->max_velocity[0] = 1e-9;
    try {
        planner.__plan(Waypoint(left), Waypoint(right), robot, Motion("", nullptr, Point{left}, Point{right}));
        ADD_FAILURE() << "no error";
    } catch (VelkorError const& e) {
        EXPECT_EQ(e.message.rfind("Sampling the trajectory would need more than 10000000 samples", 0), 0u) << e.message;
    }
    arm->max_velocity = saved;

    // Rate limits that leave nothing to plan (a speed of 0, a limit that is no
    // number): named, not an empty plan without a word.
    for (auto const& [limit, value, message] :
         {std::tuple{&RobotArm::max_velocity, 0.0,
                     "Maximum velocity [3.142, 0, 3.142, 3.142, 3.142, 3.142] of the robot must be positive at every "
                     "joint (joint 2 is not)."},
          std::tuple{&RobotArm::max_acceleration, -1.0, "Maximum acceleration ["},
          std::tuple{&RobotArm::max_jerk, double(NAN), "Maximum jerk ["}}) {
        SCOPED_TRACE(message);
        auto const kept = (*arm).*limit;
        ((*arm).*limit)[1] = value;
        try {
            planner.__plan(Waypoint(left), Waypoint(right), robot, Motion("", nullptr, Point{left}, Point{right}));
            ADD_FAILURE() << "no error";
        } catch (VelkorError const& e) {
            EXPECT_EQ(e.message.rfind(message, 0), 0u) << e.message;
            EXPECT_NE(e.message.find("must be positive at every joint (joint 2 is not)."), std::string::npos);
        }
        (*arm).*limit = kept;
    }

    // Positions to pass or to start the search from that are no numbers.
    Joints not_a_number = left;
    not_a_number[1] = NAN;
    Motion passing("", nullptr, Point{left}, Point{right});
    passing.waypoints = {ExactPoint{not_a_number}};
    Motion guided("", nullptr, Point{left}, Point{right});
    guided.initial_waypoints = std::vector<ExactPoint>{ExactPoint{not_a_number}};
    Motion guided_short("", nullptr, Point{left}, Point{right});
    guided_short.initial_waypoints = std::vector<ExactPoint>{ExactPoint{Joints(5, 0.1)}};
    for (auto const& [motion, message] :
         {std::pair{&passing, "Intermediate waypoint [-1, nan, 1.5, -1.9, -1.57, 0] is outside of the robot's limits"},
          std::pair{&guided, "Initial waypoint [-1, nan, 1.5, -1.9, -1.57, 0] is not finite."},
          std::pair{&guided_short, "Initial waypoint has different degrees of freedom (5) than the robot (6)."}}) {
        try {
            planner.__plan(Waypoint(left), Waypoint(right), robot, *motion);
            ADD_FAILURE() << "no error";
        } catch (VelkorError const& e) {
            EXPECT_EQ(e.message.rfind(message, 0), 0u) << e.message;
        }
    }
}

TEST_F(PointToPoint, CollisionMessagesNameBothParties) {
    add_post();
    Joints const in_post{0.0, -1.2, 1.5, -1.9, -1.57, 0.0};
    try {
        planner.plan(left, in_post);
        ADD_FAILURE() << "no error";
    } catch (VelkorError const& e) {
        std::string const text = e.what();
        EXPECT_NE(text.find("is in collision due to obstacles '"), std::string::npos) << text;
        EXPECT_NE(text.find("' and 'post'. "), std::string::npos) << text;
    }
}

TEST_F(PointToPoint, AStartBeyondTheLimitsIsAccepted) {
    arm->min_position[2] = -1.0;  // the start's elbow lies beyond
    Joints start = left;
    start[2] = -1.2;
    Motion motion("", nullptr, start, right);
    motion.ignore_collisions = true;
    EXPECT_NO_THROW(planner.__plan(Waypoint(start), Waypoint(right), robot, motion));
}

TEST_F(PointToPoint, OnlyANegligibleOrientationWeightAllowsTheDirectSolution) {
    for (auto const& [weight, direct] : std::vector<std::pair<double, bool>>{{1e-17, true}, {1e-15, false}}) {
        Motion motion("", nullptr, left, right);
        motion.orientation_loss_weight = weight;
        planner.max_optimization_steps = 0;
        ASSERT_TRUE(planner.plan(motion));
        EXPECT_EQ(planner.last_intermediate_positions.empty(), direct) << weight;
    }
}

TEST_F(PointToPoint, EveryRequestStartsWithTheFineSweep) {
    add_post();
    environment->collision->sweep_time_step = 0.5;  // as a failed request or a trainer may leave it
    environment->collision->enable_distance(true);
    auto const result = planner.plan(left, right);
    ASSERT_TRUE(result);
    expect_valid(*result, left, right);
    EXPECT_EQ(environment->collision->sweep_time_step, 0.01);
}

TEST_F(PointToPoint, NoStepsWithACollidingFirstTrajectoryFails) {
    add_post();
    planner.max_optimization_steps = 0;
    Motion motion("", nullptr, left, right);
    motion.initial_waypoints = std::vector<ExactPoint>{};  // a straight first trajectory through the post
    EXPECT_FALSE(planner.plan(motion));
    EXPECT_EQ(planner.last_calculation_result, -1);
}

// A first guess beyond a joint limit is pulled onto it: the search starts
// from there (the generator refused it, and the motion came back empty).
TEST_F(PointToPoint, AnInitialWaypointBeyondTheLimitsIsPulledIn) {
    Motion motion("", nullptr, left, right);
    motion.orientation_loss_weight = 0.1;  // no direct trajectory: the first guess is used
    Joints beyond = left;
    beyond[0] = arm->max_position[0] + 1.0;
    motion.initial_waypoints = std::vector<ExactPoint>{ExactPoint{beyond}};
    auto const result = planner.plan(motion);
    ASSERT_TRUE(result);
    expect_valid(*result, left, right);
}

TEST_F(PointToPoint, StartEqualToGoalIsASingleSample) {
    auto const result = planner.plan(left, left);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->positions.size(), 1u);
    EXPECT_EQ(result->duration, 0.0);
}

// Whether the request names the robot or not, and whether the trajectory is
// the direct one or found round the post, the caller's robot is left at the
// goal (a motion plans on its own copy of the robot).
TEST_F(PointToPoint, TheCallersRobotIsLeftAtTheGoal) {
    struct Case {
        char const* what;
        bool post;
        bool named;
        Joints from, to;
    };
    bool posted = false;
    for (auto const& c : {Case{"plain, direct", false, false, left, right}, Case{"motion, direct", false, true, right, left},
                          Case{"motion, round the post", true, true, left, right},
                          Case{"motion, back round the post", true, true, right, left}}) {
        SCOPED_TRACE(c.what);
        if (c.post && !posted) {
            add_post();
            posted = true;
        }
        std::optional<Trajectory> result;
        if (c.named) {
            Motion motion("m", robot, c.from, c.to);
            result = planner.plan(motion);
        } else {
            result = planner.plan(c.from, c.to);
        }
        ASSERT_TRUE(result);
        EXPECT_EQ(arm->get_position(), c.to);
        EXPECT_LT((arm->tcp_position().translation() - arm->calculate_tcp(c.to).translation()).norm(), 1e-9);
    }
}

TEST_F(PointToPoint, EachOutcomeWritesOneTelemetryRecord) {
    velkor::testing::TempFolder temp;
    testing::EnvGuard temporary_directory{"TMPDIR", temp.path().string()};
    testing::EnvGuard enabled{"VELKOR_TELEMETRY", std::string("1")};
    testing::EnvGuard no_upload_program{"PATH", temp.path().string()};
    Planner recording(environment);
    recording.max_optimization_steps = 0;
    ASSERT_TRUE(recording.plan(left, right));
    add_post();
    Motion straight("", nullptr, left, right);
    straight.initial_waypoints = std::vector<ExactPoint>{};
    ASSERT_FALSE(recording.plan(straight));

    auto const log = temp / "velkor" / "telemetry.log";
    auto lines = [&] {
        std::vector<std::string> result;
        std::istringstream in(velkor::testing::read_file(log));
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    };
    ASSERT_TRUE(testing::wait_until([&] { return std::filesystem::exists(log) && lines().size() == 2; }));
    auto const records = lines();
    EXPECT_NE(records[0].find("\"direct\""), std::string::npos) << records[0];
    EXPECT_NE(records[1].find("\"trajectory not found, planner\""), std::string::npos) << records[1];
}

// Two UR5e side by side, 0.8 m apart, each turning its base towards the
// other: the straight joint line makes the forearms meet, so the pipeline
// has to find a way round for both arms at once.
TEST(PointToPointDualArm, TwoArmsAvoidEachOther) {
    auto left_arm = std::make_shared<robots::UniversalUR5e>();
    auto right_arm = std::make_shared<robots::UniversalUR5e>();
    auto robot = std::make_shared<robots::DualArm>(left_arm, right_arm);
    right_arm->set_base(Frame::from_translation(0.0, -0.8, 0.0), Frame::Identity());
    auto environment = std::make_shared<Environment>(std::shared_ptr<Robot>(robot));
    Planner planner(environment);
    planner.set_seed(5);
    Joints const out{1.0, -1.2, 1.5, -1.9, -1.57, 0.0, -1.0 - 3.14159, -1.2, 1.5, -1.9, -1.57, 0.0};
    Joints const in{-1.2, -1.2, 1.5, -1.9, -1.57, 0.0, -1.2 + 3.14159, -1.2, 1.5, -1.9, -1.57, 0.0};
    bool line_collides = false;
    for (int k = 0; k <= 100 && !line_collides; ++k) {
        Joints q(out.size());
        for (std::size_t j = 0; j < q.size(); ++j) q[j] = out[j] + (in[j] - out[j]) * k / 100.0;
        line_collides = environment->check_collision(std::shared_ptr<Robot>(robot), q);
    }
    ASSERT_TRUE(line_collides);

    auto const result = planner.plan(out, in);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->degrees_of_freedom, 12u);
    EXPECT_FALSE(planner.last_intermediate_positions.empty());  // not the straight line
    EXPECT_EQ(result->positions.front(), out);
    for (std::size_t j = 0; j < in.size(); ++j) EXPECT_NEAR(result->positions.back()[j], in[j], 1e-6);
    auto const faults = testing::check_trajectory_validity(*result, *environment, robot, out, in, planner.delta_time);
    EXPECT_TRUE(faults.empty()) << testing::joined_faults(faults);
}

// A robot that carries an arm is left where each plan ends, its own entries
// in its position and the rest in the carried arm's, so that it plans again.
TEST(PointToPointCarriedArm, EachPlanLeavesTheRobotAtItsGoal) {
    auto const rail = std::make_shared<robots::CustomRobot>(1);
    rail->joint_types = {robots::JointType::Prismatic};
    rail->joint_axes = {{1, 0, 0}};
    rail->min_position = {-1};
    rail->max_position = {1};
    rail->max_velocity = {0.5};
    rail->max_acceleration = {2.0};
    rail->max_jerk = {10.0};
    rail->joint_position = {0.0};
    rail->child = std::make_shared<robots::UniversalUR5e>();
    auto const environment = std::make_shared<Environment>(std::shared_ptr<Robot>(rail));
    Planner planner(environment);
    Joints const a{0.1, 0.1, -1.2, 1.2, -1.5, -1.5, 0.1};
    Joints const b{0.3, 0.3, -1.0, 1.0, -1.5, -1.5, 0.3};
    for (auto const& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
        auto const t = planner.plan(from, to);
        ASSERT_TRUE(t);
        auto const faults = testing::check_trajectory_validity(*t, *environment, rail, from, to, planner.delta_time);
        EXPECT_TRUE(faults.empty()) << testing::joined_faults(faults);
        EXPECT_EQ(rail->get_position(), to);
        EXPECT_EQ(rail->joint_position.size(), 1u);
    }
    EXPECT_FALSE(environment->check_collision(a));
}

TEST(Loss, TermsFollowTheWeights) {
    auto arm = std::make_shared<robots::UniversalUR5e>();
    std::shared_ptr<Robot> robot = arm;
    tervak::InputParameter input(2);
    input.current_position = {0.0, 0.0};
    input.target_position = {3.0, 4.0};
    tervak::Trajectory trajectory(2);
    trajectory.duration = 1.5;
    Motion motion;
    motion.path_length_loss_weight = 0.0;
    EXPECT_DOUBLE_EQ(calculate_loss(robot, motion, input, trajectory), 1.5);
    motion.path_length_loss_weight = 0.1;
    EXPECT_DOUBLE_EQ(calculate_loss(robot, motion, input, trajectory), 1.5 + 0.25);
    input.intermediate_positions = {{3.0, 0.0}};
    EXPECT_DOUBLE_EQ(calculate_loss(robot, motion, input, trajectory), 1.5 + 0.1 * 7.0 / 2.0);
}

TEST(Loss, OrientationTermIsTheLargestToolDeviation) {
    // A tool pointing straight down against an upward target deviates by pi.
    auto arm = std::make_shared<robots::UniversalUR5e>();
    std::shared_ptr<Robot> robot = arm;
    Joints const down{0.0, -1.57, 1.57, -1.57, -1.57, 0.0};
    arm->forward_position(down);
    Eigen::Vector3d const axis = arm->tcp_position().linear().col(2);
    tervak::InputParameter input(6);
    input.current_position = down;
    input.target_position = down;
    input.current_velocity.assign(6, 0.0);
    input.current_acceleration.assign(6, 0.0);
    input.target_velocity.assign(6, 0.0);
    input.target_acceleration.assign(6, 0.0);
    input.max_velocity.assign(6, 1.0);
    input.max_acceleration.assign(6, 1.0);
    input.max_jerk.assign(6, 1.0);
    tervak::Calculator calculator(6);
    tervak::Trajectory trajectory(6);
    ASSERT_EQ(calculator.calculate(input, trajectory, 0.01), 0);
    Motion motion;
    motion.path_length_loss_weight = 0.0;
    motion.orientation_loss_weight = 2.0;
    motion.orientation_target = {-axis.x(), -axis.y(), -axis.z()};
    EXPECT_NEAR(calculate_loss(robot, motion, input, trajectory), 2.0 * std::numbers::pi, 1e-6);
    motion.orientation_target = {axis.x(), axis.y(), axis.z()};
    EXPECT_NEAR(calculate_loss(robot, motion, input, trajectory), 0.0, 1e-6);
}

}  // namespace
}  // namespace velkor
