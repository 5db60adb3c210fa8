#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <velkor/cartesian/cartesian_limits.hpp>
#include <velkor/cartesian/cartesian_line.hpp>
#include <velkor/cartesian/cartesian_to_joint.hpp>
#include <velkor/cartesian/joint_speed_limit.hpp>
#include <velkor/environment/environment.hpp>
#include <velkor/error.hpp>
#include <velkor/generator_call.hpp>
#include <velkor/planner.hpp>
#include <velkor/robots/franka_panda.hpp>
#include <velkor/robots/kinova_gen3_7dof.hpp>
#include <velkor/robots/kuka_iiwa7.hpp>
#include <velkor/robots/kuka_kr70_r2100.hpp>
#include <velkor/robots/universal_ur5e.hpp>

#include "planner/ur5e_scene.hpp"
#include "support/cartesian_checks.hpp"
#include "support/error_of.hpp"
#include "support/test_arm.hpp"
#include "support/trajectory_validity.hpp"

namespace velkor::motion {
namespace {

using testing::check_trajectory_validity;
using testing::distance_from_segment;
using testing::expect_error;
using testing::largest_speed_ratio;
using testing::bent;
using testing::TestArm;

// Every check a straight-line result must pass, from forward kinematics.
void expect_straight_line(std::shared_ptr<TestArm> const& arm, Trajectory const& t, std::vector<double> const& start,
                          std::vector<double> const& goal) {
    Frame const from = arm->calculate_tcp(start);
    Frame const to = arm->calculate_tcp(goal);
    ASSERT_FALSE(t.positions.empty());
    for (std::size_t k = 0; k < t.positions.size(); ++k) {
        Frame const tcp = arm->calculate_tcp(t.positions[k]);
        EXPECT_LT(distance_from_segment(tcp.translation(), from.translation(), to.translation()), 1e-4) << k;
        for (std::size_t j = 0; j < t.positions[k].size(); ++j) {
            EXPECT_GE(t.positions[k][j], arm->min_position[j]);
            EXPECT_LE(t.positions[k][j], arm->max_position[j]);
        }
    }
    Frame const first = arm->calculate_tcp(t.positions.front());
    Frame const last = arm->calculate_tcp(t.positions.back());
    EXPECT_LT(first.translational_distance(from), 1e-6);
    EXPECT_LT(first.angular_distance(from), 1e-6);
    EXPECT_LT(last.translational_distance(to), 1e-6);
    EXPECT_LT(last.angular_distance(to), 1e-6);
    EXPECT_LE(largest_speed_ratio(t, arm->max_velocity), 1.0);
    for (std::size_t j = 0; j < arm->degrees_of_freedom; ++j) {
        EXPECT_NEAR(t.velocities.front()[j], 0.0, 1e-9);
        EXPECT_NEAR(t.velocities.back()[j], 0.0, 1e-9);
    }
}

// The goal configuration whose TCP is the start's moved by `offset` (in the
// start's TCP frame), followed there from the start in small steps: the
// configuration a straight line leads to (the one nearest the start may lie
// on the other branch of the wrist).
std::vector<double> goal_of(std::shared_ptr<TestArm> const& arm, std::vector<double> const& start,
                            Frame const& offset) {
    Frame const from = arm->calculate_tcp(start);
    Frame const to(from * offset);
    std::optional<std::vector<double>> goal = start;
    constexpr int steps = 50;
    for (int k = 1; k <= steps && goal; ++k) {
        goal = arm->inverse_kinematics(from.interpolate(double(k) / steps, to), *goal);
    }
    EXPECT_TRUE(goal.has_value());
    return goal.value_or(start);
}

TEST(CartesianLine, KeepsTheToolOnTheLine) {
    struct Case {
        char const* name;
        Frame offset;
    };
    for (Case const& c : {Case{"translation", Frame::from_translation(0.1, -0.15, 0.2)},
                          Case{"translation and turn", Frame::from_euler(0.2, 0.1, -0.1, 0.3, -0.2, 0.4)},
                          Case{"turn only", Frame::from_euler(0, 0, 0, 0.0, 0.0, 0.8)}}) {
        SCOPED_TRACE(c.name);
        auto arm = std::make_shared<TestArm>();
        std::vector<double> const goal = goal_of(arm, bent, c.offset);
        Trajectory const t = plan_cartesian_line(arm, Waypoint(bent), Waypoint(goal), 0.004);
        EXPECT_GT(t.positions.size(), 10u);
        expect_straight_line(arm, t, bent, goal);
        EXPECT_TRUE(t.id.empty() && t.motion.empty());
    }
}

using Joints = std::vector<double>;

// Each joint moved by its step.
Joints moved(Joints q, Joints const& step) {
    for (std::size_t j = 0; j < q.size(); ++j) q[j] += step[j];
    return q;
}

// A joint goal is a configuration, not only a tool pose: every arm ends in
// it exactly, also one with a redundant joint, whose least joint motion
// from sample to sample would reach the goal's tool pose in another
// configuration (the Panda's by 0.035 rad). The tool stays on the straight
// line, and the independent checker finds every limit kept.
TEST(CartesianLine, EndsExactlyInTheJointGoalOnEveryArm) {
    struct Case {
        char const* name;
        std::shared_ptr<RobotArm> arm;
        Joints start, goal;
    };
    Joints const step{0.181, -0.4306, 0.1894, -0.1683, 0.0068, -0.2617, 0.3667};
    Joints const iiwa{0.2, 0.5, 0.1, -1.5, 0.1, 1.0, 0.3};
    Joints const gen3{0.3, 0.4, 0.1, 1.6, 0.2, 0.9, 0.4};
    std::vector<Case> const cases{
        {"Panda",
         std::make_shared<robots::FrankaPanda>(),
         {-1.0, 0.4, 0.0, -2.0, 0.0, 2.4, 0.8},
         {-0.819, -0.0306, 0.1894, -2.1683, 0.0068, 2.1383, 1.1667}},
        {"iiwa7", std::make_shared<robots::KukaIiwa7>(), iiwa, moved(iiwa, step)},
        {"Gen3", std::make_shared<robots::KinovaGen37DoF>(), gen3, moved(gen3, step)},
        {"UR5e",
         std::make_shared<robots::UniversalUR5e>(),
         velkor::testing::ur5e_above_table,
         {-0.4, -1.8, 1.9, -1.67, -1.57, -0.3}},
    };
    for (Case const& c : cases) {
        for (double const delta_time : {0.001, 0.004}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(delta_time) + " s");
            auto const environment = std::make_shared<Environment>(c.arm);
            Planner planner(environment, delta_time);
            auto const t = planner.plan(LinearMotion("line", c.arm, c.start, c.goal));
            ASSERT_TRUE(t);
            ASSERT_GT(t->positions.size(), 10u);
            EXPECT_EQ(t->positions.front(), c.start);
            for (std::size_t j = 0; j < c.goal.size(); ++j) EXPECT_NEAR(t->positions.back()[j], c.goal[j], 1e-9) << j;

            Eigen::Vector3d const from = c.arm->calculate_tcp(c.start).translation();
            Eigen::Vector3d const to = c.arm->calculate_tcp(c.goal).translation();
            double off_line = 0.0;
            for (auto const& q : t->positions) {
                off_line = std::max(off_line, distance_from_segment(c.arm->calculate_tcp(q).translation(), from, to));
            }
            EXPECT_LT(off_line, 1e-6);

            // The inner velocities are central differences of the positions,
            // close to the Taylor step of the continuity check but not within
            // its rounding slack.
            testing::ValidityTolerances options;
            options.collisions = false;  // a linear motion that ignores collisions
            options.continuity = 2e-3;
            auto const faults =
                check_trajectory_validity(*t, *environment, c.arm, c.start, c.goal, delta_time, options);
            EXPECT_TRUE(faults.empty()) << faults.front();
        }
    }
}

// The six pose coordinates keep in phase also where the limits derived for
// each of them would not let the profile of the one that sets the duration,
// scaled, serve the others: two lines of a Panda whose tool left the
// straight line by 10 and 6 mm.
TEST(CartesianLine, StaysOnTheLineWhereTheCoordinatesAreLimitedUnlike) {
    struct Case {
        Joints start, goal;
    };
    std::vector<Case> const cases{
        {{0.16, -0.12, 2.04, -1.05, -1.89, 2.97, 1.53}, {0.41, -0.16, 2.21, -0.87, -1.88, 3.17, 1.39}},
        {{0.51, -0.41, 0.90, -1.67, -0.77, 0.68, 1.79}, {0.23, -0.66, 0.61, -1.39, -0.79, 0.68, 1.81}},
    };
    auto const arm = std::make_shared<robots::FrankaPanda>();
    auto const environment = std::make_shared<Environment>(arm);
    for (Case const& c : cases) {
        for (double const delta_time : {0.001, 0.004}) {
            SCOPED_TRACE(::testing::PrintToString(c.start) + " at " + std::to_string(delta_time) + " s");
            Planner planner(environment, delta_time);
            auto const t = planner.plan(LinearMotion("line", arm, c.start, c.goal));
            ASSERT_TRUE(t);
            Eigen::Vector3d const from = arm->calculate_tcp(c.start).translation();
            Eigen::Vector3d const to = arm->calculate_tcp(c.goal).translation();
            double off_line = 0.0;
            for (auto const& q : t->positions) {
                off_line = std::max(off_line, distance_from_segment(arm->calculate_tcp(q).translation(), from, to));
            }
            EXPECT_LT(off_line, 1e-6);
            testing::ValidityTolerances options;
            options.collisions = false;
            options.continuity = 2e-3;  // central differences, as above
            auto const faults = check_trajectory_validity(*t, *environment, arm, c.start, c.goal, delta_time, options);
            EXPECT_TRUE(faults.empty()) << faults.front();
        }
    }
}

// A line that plans at full speed plans on an arm slowed to 1 or 2 %, about
// as many times longer. Two lines that once failed slowed down:
// - from a UR's home (the wrist at a quarter turn, joint 6 at zero) the first
//   samples lie within nano-radians of it, where the inverse kinematics lost
//   its precision: the joints jittered by 1e-7 rad from sample to sample,
//   which broke the jerk limit however far the line was slowed;
// - a KR 70 line passing near its wrist singularity needs joint 4 at 130
//   times the speed its ends ask for (a jump by the slowed limits, not by the
//   arm's own), and near its end a sample that reached the pose within
//   rounding of the previous one kept the previous joints: a staircase whose
//   steps no slowing removes.
TEST(CartesianLine, ASlowedArmPlansTheLinesItPlansAtFullSpeed) {
    struct Case {
        char const* name;
        std::shared_ptr<RobotArm> arm;
        Joints start;
        std::function<ExactPoint(RobotArm&)> goal;
    };
    auto const ur5e = std::make_shared<robots::UniversalUR5e>();
    auto const kr70 = std::make_shared<robots::KukaKR70R2100>();
    std::vector<Case> const cases{
        {"UR5e from its home", ur5e, ur5e->default_position,
         [](RobotArm& arm) {
             Joints goal = arm.default_position;
             for (double& q : goal) q += 0.3;
             return ExactPoint{goal};
         }},
        {"KR 70 past its wrist singularity",
         kr70,
         {1.965110525, -0.396243166, 0.550171461, -0.152564925, -0.102630201, 0.764386254},
         [](RobotArm& arm) {
             Joints const start{1.965110525, -0.396243166, 0.550171461, -0.152564925, -0.102630201, 0.764386254};
             return ExactPoint{CartesianWaypoint(Frame::from_translation(-0.0196062, -0.0236676, 0.0515310) *
                                                 arm.calculate_tcp(start))};
         }},
    };
    for (Case const& c : cases) {
        auto const environment = std::make_shared<Environment>(c.arm);
        ExactPoint const goal = c.goal(*c.arm);
        double full_speed_duration = 0.0;
        for (double const speed : {1.0, 0.02, 0.01}) {
            SCOPED_TRACE(::testing::Message() << c.name << " at speed " << speed);
            c.arm->set_speed(speed);
            Planner planner(environment);
            std::optional<Trajectory> t;
            EXPECT_NO_THROW(t = planner.plan(LinearMotion("slow", c.arm, c.start, goal)));
            ASSERT_TRUE(t);
            if (speed == 1.0) full_speed_duration = t->duration;
            EXPECT_GT(t->duration, 0.5 * full_speed_duration / speed);
            EXPECT_LT(t->duration, 2.0 * full_speed_duration / speed);
            testing::ValidityTolerances options;
            options.collisions = false;
            options.continuity = 2e-3;  // central differences, as above
            auto const faults = check_trajectory_validity(*t, *environment, c.arm, c.start, t->positions.back(),
                                                          planner.delta_time, options);
            EXPECT_TRUE(faults.empty()) << faults.front();
        }
        c.arm->set_speed(1.0);
    }
}

// The line interpolates Euler angles, in which some turns of the tool are
// awkward: a quarter turn about its own y axis puts them where only the sum
// or difference of two is defined (the split once came from rounding noise
// and swung the tool 18 degrees off its turn), and a turn about its own x
// axis to a quarter or beyond ends past the end of the first angle's range
// (the tool went round the other way, through up to a half turn, for 5 to
// 17 s). The tool turns the short way, as it does for a turn a hair shorter.
TEST(CartesianLine, TurnsAboutTheToolsOwnAxesGoTheShortWay) {
    auto const arm = std::make_shared<robots::UniversalUR5e>();
    auto const environment = std::make_shared<Environment>(arm);
    Joints const start{0.3, -1.6, 1.7, -1.6, -1.57, 0.2};
    Frame const from = arm->calculate_tcp(start);
    struct Case {
        char const* axis;
        Frame (*about)(double);
        double turn;
    };
    for (Case const& c :
         {Case{"y", &Frame::Ry, M_PI / 2}, Case{"y", &Frame::Ry, -M_PI / 2}, Case{"x", &Frame::Rx, M_PI / 2},
          Case{"x", &Frame::Rx, -M_PI / 2}, Case{"x", &Frame::Rx, 2.0}}) {
        SCOPED_TRACE(::testing::Message() << "turn " << c.turn << " about " << c.axis);
        Planner planner(environment);
        Frame const to = from * c.about(c.turn);
        auto const t = planner.plan(LinearMotion("turn", arm, start, CartesianWaypoint(to)));
        ASSERT_TRUE(t);
        double detour = 0.0;
        for (auto const& q : t->positions) {
            Frame const pose = arm->calculate_tcp(q);
            detour = std::max(detour, from.angular_distance(pose) + pose.angular_distance(to) - std::abs(c.turn));
        }
        EXPECT_LT(detour, 1e-6);
        auto const shorter =
            planner.plan(LinearMotion("turn", arm, start, CartesianWaypoint(from * c.about(c.turn * (1.0 - 1e-9)))));
        ASSERT_TRUE(shorter);
        EXPECT_NEAR(t->duration, shorter->duration, 1e-6);
    }
}

// A goal whose tool pose the straight line reaches only in another
// configuration is an error that names both, never a silent other end: the
// same pose a turn of the last joint away, or in another configuration of
// the redundant joint. Asked for the goal's tool pose alone (a Cartesian
// goal), the line ends there in the configuration it leads to.
TEST(CartesianLine, AGoalTheLineCannotEndInIsAnError) {
    auto const ur5e = std::make_shared<robots::UniversalUR5e>();
    Joints const turned = moved(velkor::testing::ur5e_above_table, {0, 0, 0, 0, 0, -2 * M_PI});
    auto const panda = std::make_shared<robots::FrankaPanda>();
    Joints const panda_start{-1.0, 0.4, 0.0, -2.0, 0.0, 2.4, 0.8};
    auto const other =
        panda->inverse_kinematics(panda->calculate_tcp(panda_start), moved(panda_start, {0.3, 0, -0.3, 0, 0, 0, 0}));
    ASSERT_TRUE(other);
    ASSERT_GT(std::abs((*other)[0] - panda_start[0]), 1e-3);
    struct Case {
        char const* name;
        std::shared_ptr<RobotArm> arm;
        Joints start, goal;
    };
    for (Case const& c : {Case{"a turn away", ur5e, velkor::testing::ur5e_above_table, turned},
                          Case{"redundant joint elsewhere", panda, panda_start, *other}}) {
        SCOPED_TRACE(c.name);
        expect_error([&] { plan_cartesian_line(c.arm, Waypoint(c.start), Waypoint(c.goal), 0.001); }, "planner",
                     "The linear motion cannot end in the goal position [" + format_vector(c.goal, 6) +
                         "]: with the tool on the straight line the robot reaches [" + format_vector(c.start, 6) +
                         "] instead.");
        Trajectory const t = plan_cartesian_line(c.arm, Waypoint(c.start), Waypoint(c.goal), 0.001, LineEnd::pose);
        EXPECT_EQ(t.positions.back(), c.start);
    }
}

// A line past the base axis makes the first joint swing round quickly in the
// middle while the Cartesian limits follow only the two ends; the result is
// slowed down until every joint stays within its velocity limit.
TEST(CartesianLine, SlowsDownUntilJointSpeedsHold) {
    auto arm = std::make_shared<TestArm>();
    // The first joint turns the arm by almost half a turn: the line between
    // the two tool positions passes the base axis at a few centimetres.
    std::vector<double> const first{-1.45, 0.7, 1.0, 0.0, 1.44, 0.0};
    std::vector<double> second = first;
    second[0] = 1.45;
    std::optional<std::vector<double>> const qa = first, qb = second;
    Frame const a = arm->calculate_tcp(first);
    Frame const b = arm->calculate_tcp(second);
    ASSERT_LT(distance_from_segment(Eigen::Vector3d::Zero(), Eigen::Vector3d(a.translation().x(), a.translation().y(), 0),
                                    Eigen::Vector3d(b.translation().x(), b.translation().y(), 0)),
              0.1);

    // Unslowed, the mapping of the line exceeds the joint limits.
    {
        tervak::InputParameter input(6);
        input.synchronization = tervak::Synchronization::Phase;
        CartesianPlan plan;
        plan.robot = arm;
        plan.first_end = *qa;
        plan.second_end = *qb;
        plan.q_reference = *qa;
        plan.delta_time = 0.004;
        Frame const quarter = Frame::from_euler(0, 0, 0, M_PI / 2, 0, 0);
        plan.base = Frame(a * quarter.inverse());
        auto const e0 = quarter.to_euler();
        auto const e1 = Frame(quarter * a.inverse() * b).to_euler();
        input.current_position.assign(e0.begin(), e0.end());
        input.target_position.assign(e1.begin(), e1.end());
        input.max_velocity.assign(6, std::numeric_limits<double>::max());
        input.max_acceleration = input.max_jerk = input.max_velocity;
        apply_cartesian_limits(*qa, arm, input, 1.0);
        apply_cartesian_limits(*qb, arm, input, 1.0);
        tervak::Trajectory cartesian(6);
        ASSERT_TRUE(calculate_trajectory(input, cartesian, plan.delta_time));
        Trajectory const fast = cartesian_to_joint_trajectory(arm, cartesian, *qa, plan.base, plan.delta_time);
        ASSERT_GT(joint_speed_ratio(fast, arm->max_velocity), 1.5);
    }

    Trajectory const t = plan_cartesian_line(arm, Waypoint(*qa), Waypoint(*qb), 0.004);
    expect_straight_line(arm, t, *qa, *qb);
}

TEST(CartesianLine, StartEqualToGoalGivesOneSample) {
    auto arm = std::make_shared<TestArm>();
    Trajectory const t = plan_cartesian_line(arm, Waypoint(bent), Waypoint(bent), 0.01);
    ASSERT_EQ(t.times.size(), 1u);
    EXPECT_EQ(t.times[0], 0.0);
    EXPECT_EQ(t.duration, 0.0);
    for (std::size_t j = 0; j < 6; ++j) EXPECT_NEAR(t.positions[0][j], bent[j], 1e-7);
}

TEST(CartesianLine, EndsOutsideTheJointLimits) {
    auto arm = std::make_shared<TestArm>();
    arm->min_position = {-3, -2, -3, -3, -3, -3};
    arm->max_position = {3, 2, 3, 3, 3, 3};
    std::vector<double> at_limit = bent;
    at_limit[1] = 2.0;
    std::vector<double> outside = bent;
    outside[1] = 2.0001;
    std::string const limits = "] is outside of the robot's limits of [-3, -2, -3, -3, -3, -3] and [3, 2, 3, 3, 3, 3].";
    struct Case {
        char const* name;
        std::vector<double> start, goal;
        std::string message;  // empty: plans
    };
    for (Case const& c : {Case{"start at limit", at_limit, bent, ""},
                          Case{"start outside", outside, bent, "Start position [0.3, 2, 0.8, 0.4, 0.7, -0.2" + limits},
                          Case{"goal outside", bent, outside, "Goal position [0.3, 2, 0.8, 0.4, 0.7, -0.2" + limits},
                          Case{"goal short", bent, {0.1, 0.2}, "Goal position [0.1, 0.2" + limits}}) {
        SCOPED_TRACE(c.name);
        try {
            Trajectory const t = plan_cartesian_line(arm, Waypoint(c.start), Waypoint(c.goal), 0.01);
            EXPECT_TRUE(c.message.empty());
            EXPECT_FALSE(t.times.empty());
        } catch (VelkorError const& error) {
            EXPECT_EQ(error.category, "planner");
            EXPECT_EQ(error.message, c.message);
        }
    }
}

TEST(CartesianLine, UnreachableSampleFails) {
    // A line whose middle leaves the workspace: straight through the base column.
    auto arm = std::make_shared<TestArm>();
    arm->min_position = {-3, -0.3, -3, -3, -3, -3};
    arm->max_position = {3, 3, 3, 3, 3, 3};
    std::vector<double> const a{0.0, 0.2, 1.2, 0.0, 1.0, 0.0};
    std::vector<double> const b{3.0, 0.2, 1.2, 0.0, 1.0, 0.0};
    try {
        plan_cartesian_line(arm, Waypoint(a), Waypoint(b), 0.01);
        ADD_FAILURE() << "planned through an unreachable pose";
    } catch (VelkorError const& error) {
        EXPECT_EQ(error.message, "Could not find an inverse kinematics for the Cartesian motion.");
    }
}

}  // namespace
}  // namespace velkor::motion
