#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <velkor/environment/environment.hpp>
#include <velkor/error.hpp>
#include <velkor/motions/linear_path.hpp>
#include <velkor/planner.hpp>
#include <velkor/robots/dual_arm.hpp>
#include <velkor/robots/franka_panda.hpp>
#include <velkor/robots/ufactory_xarm7.hpp>
#include <velkor/robots/universal_ur5e.hpp>
#include <velkor/sequence_end_positions.hpp>

#include "planner/ur5e_scene.hpp"
#include "support/log_capture.hpp"
#include "support/trajectory_validity.hpp"

namespace velkor {
namespace {

using Joints = std::vector<double>;
using testing::check_trajectory_validity;

Joints const a = testing::ur5e_above_table;
Joints const b{-0.4, -1.8, 1.9, -1.67, -1.57, -0.3};
Joints const d{0.0, -1.5, 1.6, -1.67, -1.2, 0.0};

class Sequence : public ::testing::Test {
protected:
    Sequence() { planner.set_seed(5); }

    // From b along a short straight tool line to c.
    LinearMotion line(std::string const& name) const {
        return LinearMotion(name, scene.arm, b, c);
    }
    LowLevelMotion low_level(std::string const& name, Joints const& from, Joints const& to) const {
        LowLevelMotion m(name, scene.arm);
        m.start.position = from;
        m.goal.position = to;
        return m;
    }

    testing::Ur5eScene scene;
    Planner planner{scene.environment};
    // b's tool pose moved 5 cm up, in the configuration nearest b.
    Joints c = [this] {
        Frame pose = scene.arm->calculate_tcp(b);
        pose.translation().z() += 0.05;
        return *scene.arm->inverse_kinematics(pose, b);
    }();
};

// Point-to-point, linear, low-level and path-following motions one after
// the other: one trajectory each, every one valid, each starting where the
// previous ended.
TEST_F(Sequence, MixedMotionsJoinAtTheSamePositions) {
    Frame const at_d = scene.arm->calculate_tcp(d);
    Frame along = at_d;
    along.translation().x() += 0.05;
    std::vector<AnyMotion> const motions{Motion("to b", scene.arm, a, b), line("up"), low_level("to d", c, d),
                                         PathFollowingMotion("on", scene.arm,
                                                             std::make_shared<LinearPath>(at_d, along), 0.1)};
    auto const result = planner.plan(motions);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 4u);
    Joints const e = result->back().positions.back();
    EXPECT_LT(scene.arm->calculate_tcp(e).translational_distance(along), 0.1 * planner.delta_time);
    std::vector<std::pair<Joints, Joints>> const ends{{a, b}, {b, c}, {c, d}, {d, e}};
    for (std::size_t k = 0; k < ends.size(); ++k) {
        SCOPED_TRACE(k);
        Trajectory const& t = (*result)[k];
        // A linear motion's inner velocities are central differences of its
        // positions, so the Taylor step between samples is only close (within
        // h²·J/6); its limits, including accelerations and jerks, hold exactly.
        testing::ValidityTolerances options;
        if (k == 1) options.continuity = 2e-3;
        auto const faults = check_trajectory_validity(t, *scene.environment, scene.arm, ends[k].first, ends[k].second,
                                                      planner.delta_time, options);
        EXPECT_TRUE(faults.empty()) << faults.front();
        if (k == 0) continue;
        // The generator reaches a goal within 1e-8.
        for (std::size_t j = 0; j < 6; ++j) EXPECT_NEAR(t.positions.front()[j], (*result)[k - 1].positions.back()[j], 1e-8);
    }
    EXPECT_EQ(sequence_end_position(scene.arm->name), e);
}

// A motion that starts where the one before was asked to end takes over
// from it: a line to a joint goal ends in exactly that configuration, also
// on an arm with a redundant joint (which a least joint motion along the
// line would leave elsewhere), and a path ends at its end pose, so that the
// configuration of that pose goes on from there.
TEST(SequenceOfAskedEnds, EachMotionStartsWhereThePreviousWasAskedToEnd) {
    auto const panda = std::make_shared<robots::FrankaPanda>();
    Joints const a7{-1.0, 0.4, 0.0, -2.0, 0.0, 2.4, 0.8};
    Joints const b7{-0.819, -0.0306, 0.1894, -2.1683, 0.0068, 2.1383, 1.1667};

    testing::Ur5eScene const scene;
    Frame const at_d = scene.arm->calculate_tcp(d);
    Frame along = at_d;
    along.translation() += Eigen::Vector3d(0.0537, 0.0121, 0.0);  // no whole number of steps at any usual period
    Joints const e = scene.arm->inverse_kinematics(along, d).value();

    struct Case {
        char const* name;
        std::shared_ptr<RobotArm> arm;
        std::shared_ptr<Environment> environment;
        std::vector<AnyMotion> motions;
        std::vector<std::pair<Joints, Joints>> ends;  // where each member was asked to start and end
    };
    std::vector<Case> const cases{
        {"a line to a joint goal on the Panda",
         panda,
         std::make_shared<Environment>(panda),
         {LinearMotion("line", panda, a7, b7), Motion("back", panda, b7, a7)},
         {{a7, b7}, {b7, a7}}},
        {"a path to its end pose on the UR5e",
         scene.arm,
         scene.environment,
         {Motion("to d", scene.arm, a, d),
          PathFollowingMotion("path", scene.arm, std::make_shared<LinearPath>(at_d, along), 0.1),
          Motion("on", scene.arm, e, a)},
         {{a, d}, {d, e}, {e, a}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Planner planner(c.environment);
        planner.set_seed(5);
        auto const result = planner.plan(c.motions);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->size(), c.ends.size());
        for (std::size_t k = 0; k < c.ends.size(); ++k) {
            SCOPED_TRACE(k);
            Trajectory const& t = (*result)[k];
            Joints const& end = c.ends[k].second;
            for (std::size_t j = 0; j < end.size(); ++j) EXPECT_NEAR(t.positions.back()[j], end[j], 1e-9) << j;
            testing::ValidityTolerances options;
            if (std::holds_alternative<LinearMotion>(c.motions[k])) {
                // As in the mixed sequence above: differences of positions
                // for velocities, and no collision test for the line.
                options.continuity = 2e-3;
                options.collisions = false;
            }
            auto const faults =
                check_trajectory_validity(t, *c.environment, c.arm, c.ends[k].first, end, planner.delta_time, options);
            EXPECT_TRUE(faults.empty()) << faults.front();
        }
    }
}

// A motion that starts at the tool pose where the previous one ended starts
// in exactly the configuration the previous one ended in.
TEST_F(Sequence, ACartesianStartContinuesFromTheLastConfiguration) {
    Frame const at_b = scene.arm->calculate_tcp(b);
    std::vector<AnyMotion> const motions{Motion("to b", scene.arm, a, b),
                                         Motion("back", scene.arm, CartesianWaypoint(at_b), a)};
    auto const result = planner.plan(motions);
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)[1].positions.front(), (*result)[0].positions.back());
}

// A Cartesian goal is reached in one of its configurations, from which the
// rest of the sequence continues.
TEST_F(Sequence, ACartesianGoalIsReachedInAConfigurationTheRestCanStartFrom) {
    Frame const at_b = scene.arm->calculate_tcp(b);
    std::vector<AnyMotion> const motions{Motion("to the pose", scene.arm, a, CartesianWaypoint(at_b)),
                                         Motion("back", scene.arm, CartesianWaypoint(at_b), a)};
    auto const result = planner.plan(motions);
    ASSERT_TRUE(result);
    Joints const reached = (*result)[0].positions.back();
    EXPECT_LT(scene.arm->calculate_tcp(reached).translational_distance(at_b), 1e-6);
    EXPECT_EQ((*result)[1].positions.front(), reached);
    for (std::size_t k = 0; k < 2; ++k) {
        auto const faults = check_trajectory_validity((*result)[k], *scene.environment, scene.arm,
                                                      k == 0 ? a : reached, k == 0 ? reached : a, planner.delta_time);
        EXPECT_TRUE(faults.empty()) << faults.front();
    }
}

// The configurations of a Cartesian goal are tried in the order in which the
// solver lists them for the arm's last end: the first one that the motion can
// be planned to is where the sequence goes.
TEST_F(Sequence, ACartesianGoalIsReachedInTheSolversFirstPlannableConfiguration) {
    for (Joints const& reference : {a, b, d}) {
        SCOPED_TRACE(::testing::PrintToString(reference));
        Joints near = reference;
        near[0] += 0.2;
        near[4] += 0.2;
        Frame const pose = scene.arm->calculate_tcp(near);
        auto const candidates = scene.arm->_inverse_kinematics(pose, reference).candidates;
        ASSERT_GT(candidates.size(), 1u);
        // The first candidate that a motion of its own reaches.
        std::optional<Joints> first;
        for (auto const& candidate : candidates) {
            Planner probe{scene.environment};
            probe.set_seed(5);
            if (probe.plan(Motion("probe", scene.arm, reference, candidate.joint_position))) {
                first = candidate.joint_position;
                break;
            }
        }
        ASSERT_TRUE(first);
        set_sequence_end_position(scene.arm->name, reference);
        std::vector<AnyMotion> const motions{Motion("to the pose", scene.arm, reference, CartesianWaypoint(pose))};
        auto const result = planner.plan(motions);
        ASSERT_TRUE(result);
        Joints const reached = (*result)[0].positions.back();
        for (std::size_t j = 0; j < 6; ++j) EXPECT_NEAR(reached[j], (*first)[j], 1e-6) << j;
    }
}

// A linear motion to a Cartesian goal ends in the configuration its line
// leads to, in a sequence as alone: the sequence does not hand it the goal's
// configurations as joint goals to choose from, none of which it may end in
// (those of an arm with numeric inverse kinematics come from random
// references; a closed-form solver's are worked toward where the arm last
// ended, a turn away on a joint that turns twice round). Such a line, and the
// motion that starts at its pose, failed as a sequence on these arms.
TEST(SequenceOfLines, ALineToACartesianGoalIsPlannedAsItIsAlone) {
    struct Case {
        char const* name;
        std::shared_ptr<RobotArm> arm;
        Joints start;
        Eigen::Vector3d move;
    };
    std::vector<Case> const cases{
        {"UR5e",
         std::make_shared<robots::UniversalUR5e>(),
         {1.96, -0.93, -1.12, -1.72, 0.29, -0.34},
         {-0.02, 0.05, -0.03}},
        {"xArm7",
         std::make_shared<robots::UfactoryXArm7>(),
         {0.91, 0.90, -1.71, 1.44, 1.53, 1.73, 1.38},
         {-0.04, -0.07, 0.03}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const environment = std::make_shared<Environment>(c.arm);
        Frame goal = c.arm->calculate_tcp(c.start);
        goal.translation() += c.move;
        c.arm->joint_position = c.start;
        Planner alone_planner(environment);
        auto const alone = alone_planner.plan(LinearMotion("line", c.arm, c.start, CartesianWaypoint(goal)));
        ASSERT_TRUE(alone);

        // Where an earlier sequence left the arm: the same pose with every
        // joint that can a turn round.
        Joints earlier = c.start;
        for (std::size_t j = 0; j < earlier.size(); ++j) {
            double const turned = earlier[j] + (earlier[j] >= 0 ? -2 * M_PI : 2 * M_PI);
            if (turned >= c.arm->min_position[j] && turned <= c.arm->max_position[j]) earlier[j] = turned;
        }
        set_sequence_end_position(c.arm->name, earlier);
        Planner planner(environment);
        planner.set_seed(5);
        auto const result =
            planner.plan(std::vector<AnyMotion>{LinearMotion("line", c.arm, c.start, CartesianWaypoint(goal)),
                                                Motion("back", c.arm, CartesianWaypoint(goal), c.start)});
        ASSERT_TRUE(result);
        ASSERT_EQ(result->size(), 2u);
        EXPECT_EQ((*result)[0].positions.back(), alone->positions.back());
        EXPECT_EQ((*result)[1].positions.front(), alone->positions.back());
        auto const faults = check_trajectory_validity((*result)[1], *environment, c.arm, alone->positions.back(),
                                                      c.start, planner.delta_time);
        EXPECT_TRUE(faults.empty()) << faults.front();
    }
}

// A member that cannot be planned empties the result, and the reason is
// logged at debug level.
TEST_F(Sequence, AFailingMemberGivesNothingAndLogsWhy) {
    Joints beyond = d;
    beyond[2] = 3.5;  // beyond the elbow's limit
    std::vector<AnyMotion> const motions{Motion("to b", scene.arm, a, b), line("up"),
                                         low_level("too far", c, beyond)};
    testing::LogCapture capture(0);
    EXPECT_FALSE(planner.plan(motions));
    auto const lines = capture.lines();
    std::string const expected =
        "[velkor.planner] The motion 'too far' of the sequence could not be planned: Goal position [0, -1.5, 3.5, "
        "-1.67, -1.2, 0] is outside of the robot's limits of [-6.283, -6.283, -3.142, -6.283, -6.283, -6.283] and "
        "[6.283, 6.283, 3.142, 6.283, 6.283, 6.283].";
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end());
    EXPECT_FALSE(planner.plan(std::vector<AnyMotion>{}));
}

// The robot runs a sequence's trajectories one after the other: one that
// does not start where the one before ended (position, velocity or
// acceleration) would make it jump, so the sequence gives nothing and says
// why. A hand-over in motion whose states agree is a sequence.
TEST_F(Sequence, MembersThatDoNotJoinGiveNothing) {
    auto moving = [&](std::string const& name, Joints const& from, Joints const& to, double start, double goal) {
        LowLevelMotion m = low_level(name, from, to);
        m.start.velocity.assign(6, start);
        m.goal.velocity.assign(6, goal);
        return m;
    };
    struct Case {
        std::string name;
        std::vector<AnyMotion> motions;
        std::string first, second;  // the members that do not join; none when they do
    };
    std::vector<Case> const cases{
        {"position", {Motion("to b", scene.arm, a, b), Motion("from d", scene.arm, d, a)}, "to b", "from d"},
        {"velocity", {moving("on", a, b, 0.0, 0.5), moving("back", b, a, -0.5, 0.0)}, "on", "back"},
        {"from rest into motion", {Motion("to b", scene.arm, a, b), moving("off", b, a, 0.5, 0.0)}, "to b", "off"},
        {"a hand-over in motion", {moving("on", a, b, 0.0, 0.2), moving("back", b, a, 0.2, 0.0)}, "", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LogCapture capture(2);
        auto const result = planner.plan(c.motions);
        if (c.first.empty()) {
            ASSERT_TRUE(result);
            EXPECT_EQ(result->size(), 2u);
            continue;
        }
        EXPECT_FALSE(result);
        auto const lines = capture.lines();
        std::string const expected = "[velkor.planner] The motion '" + c.second + "' of the sequence does not start "
                                     "in the joint position, velocity and acceleration in which the motion '" +
                                     c.first + "' ends.";
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end());
    }
}

TEST_F(Sequence, ADualArmIsAnError) {
    auto const two_arms = std::make_shared<robots::DualArm>(std::make_shared<robots::UniversalUR5e>(),
                                                            std::make_shared<robots::UniversalUR5e>());
    Joints both = a;
    both.insert(both.end(), b.begin(), b.end());
    try {
        planner.plan(std::vector<AnyMotion>{Motion("both", two_arms, both, both)});
        FAIL() << "no error";
    } catch (VelkorError const& e) {
        EXPECT_EQ(e.category, "planner");
        EXPECT_EQ(e.message, "Motion sequences are currently only supported for single arm robots.");
    }
}

// Sequences on several threads (each with its own planner) may store and
// read end positions at the same time.
TEST(SequenceEndPositions, AreSharedSafelyBetweenThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            std::string const name = "arm " + std::to_string(t);
            for (int k = 0; k < 2000; ++k) {
                set_sequence_end_position(name, Joints(6, double(k)));
                auto const stored = sequence_end_position(name);
                ASSERT_TRUE(stored);
                ASSERT_EQ((*stored)[5], double(k));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(sequence_end_position("arm " + std::to_string(t)), Joints(6, 1999.0));
    EXPECT_FALSE(sequence_end_position("nobody"));
}

}  // namespace
}  // namespace velkor
