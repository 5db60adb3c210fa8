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
#include <velkor/robots/kuka_iiwa7.hpp>
#include <velkor/robots/kuka_kr6_r700_sixx.hpp>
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

// Where an arm of the same name last ended is taken only where this arm can
// stand: another model's end (another number of joints) or an end outside
// the limits set since leaves the Cartesian start to the inverse kinematics,
// inside the limits.
TEST_F(Sequence, ARememberedEndTheArmCannotStandInIsNotTaken) {
    Frame const at_b = scene.arm->calculate_tcp(b);
    Joints turned = b;
    turned[0] += 2.0 * M_PI;  // b's pose, a turn away
    struct Case {
        char const* name;
        Joints end;
        double max_first_joint;
    };
    for (Case const& c : {Case{"another model's end", Joints{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}, 6.2832},
                          Case{"outside the limits", turned, 3.2}}) {
        SCOPED_TRACE(c.name);
        auto const max_position = scene.arm->max_position;
        scene.arm->max_position[0] = c.max_first_joint;
        set_sequence_end_position(scene.arm->name, c.end);
        auto const result = planner.plan(std::vector<AnyMotion>{Motion("back", scene.arm, CartesianWaypoint(at_b), a)});
        ASSERT_TRUE(result);
        Joints const& start = result->front().positions.front();
        EXPECT_TRUE(scene.arm->calculate_tcp(start).isApprox(at_b, 1e-9));
        auto const faults =
            check_trajectory_validity(result->front(), *scene.environment, scene.arm, start, a, planner.delta_time);
        EXPECT_TRUE(faults.empty()) << testing::joined_faults(faults);
        scene.arm->max_position = max_position;
    }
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

// Two point-to-point motions through a waypoint passed in motion, sent at
// 0.5 ms. The generator ends within its precision of the waypoint (a few
// nanoradians off it), and the next motion starts exactly there: a step of
// 7e-9 rad between the two, or within the last period where the end was
// put on the waypoint, reads at this period as jerk of 60 rad/s³, beyond the
// limit of a joint that ends braking at it (KR6: 477 against 419 rad/s³
// between the motions; iiwa 7: 143 against 137 at the end of the first; the
// KR6 braking to rest: 539 against 532 at the end of the second). Each
// trajectory and the stream of both keep the limits.
TEST(SequenceThroughAMovingWaypoint, IsStreamedWithinTheLimitsAtAFinePeriod) {
    struct Case {
        char const* name;
        std::shared_ptr<RobotArm> arm;
        Joints from, through, velocity, to;
    };
    std::vector<Case> const cases{
        {"KR6, a step between the motions",
         std::make_shared<robots::KukaKR6R700sixx>(),
         {-0.61804916569083135, -2.5942085241162633, -0.41834382343607113, -1.529829456568085, -1.3144653120743952,
          1.1908283651682599},
         {-1.2476217986336362, -2.7727879176073724, -0.36662177039129706, -0.865015162440812, -1.0052836107806546,
          1.9591499864938597},
         {-0.54889453218692874, -0.61486624451585237, 1.5124570096458749, 0.9030761568571174, -1.1962888665480853,
          1.849660023402133},
         {-1.4260340040267467, -3.1417805540702402, 0.28285089731837254, -1.281194170391716, -1.329680155028488,
          2.0580563141967927}},
        {"iiwa 7, a step at the end of the first",
         std::make_shared<robots::KukaIiwa7>(),
         {1.2625152696989916, 1.1877735093780757, 1.8796561242917278, -1.257610425962997, 0.34907865295387674,
          -1.1620277178281428, -1.1165180917996216},
         {0.60966702331716605, 1.3967203797974317, 1.9215872505034033, -1.1883594385670848, 1.1198671021958482,
          -1.9037947590305768, -0.53179046371596272},
         {-0.27025706884648565, 0.39366521346763611, 0.17847030777602277, 0.48114358929215456, 0.34221569427622961,
          -0.75427135711271431, 0.23843860780619749},
         {0.25033571138827809, 1.4582199014701978, 2.0206548333480168, -1.1551636579552427, 1.3930119314418612, -2.04,
          0.14394862694566579}},
        {"KR6, a step at the end of the second",
         std::make_shared<robots::KukaKR6R700sixx>(),
         {0.73345793435281914, -2.5048208747975873, 1.4441576920574124, 1.7022640210594333, -1.1848782593926304,
          0.75159121974587073},
         {0.13105477719535108, -2.9250458027014719, 1.6047392439876724, 1.5874301448551731, -1.9823813050081176,
          0.41453974208107558},
         {-0.6707281439065178, -0.13165499096043856, -0.31986019201668814, -0.64292806220397702, -0.60304389163341299,
          0.99975218379626629},
         {0.095449137571846143, -3.2185910654344361, 1.0539419324918944, 1.5662750887652983, -1.384130533460221,
          1.0107087232663332}},
    };
    double const dt = 0.0005;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const environment = std::make_shared<Environment>(c.arm);
        Planner planner(environment, dt);
        planner.set_seed(5);
        Waypoint through(c.through, c.velocity);
        through.acceleration.assign(c.through.size(), 0.0);
        auto const result = planner.plan(
            std::vector<AnyMotion>{Motion("in", c.arm, c.from, through), Motion("on", c.arm, through, c.to)});
        ASSERT_TRUE(result);
        ASSERT_EQ(result->size(), 2u);
        Trajectory const& in = (*result)[0];
        Trajectory const& on = (*result)[1];
        EXPECT_EQ(in.positions.back(), c.through);
        testing::ValidityTolerances moving_end;
        moving_end.collisions = false;
        moving_end.rest_at_end = false;
        auto faults = check_trajectory_validity(in, *environment, c.arm, c.from, c.through, dt, moving_end);
        EXPECT_TRUE(faults.empty()) << testing::joined_faults(faults);
        testing::ValidityTolerances moving_start;
        moving_start.collisions = false;
        moving_start.rest_at_start = false;
        faults = check_trajectory_validity(on, *environment, c.arm, c.through, c.to, dt, moving_start);
        EXPECT_TRUE(faults.empty()) << testing::joined_faults(faults);
        // As sent: the second from its sample after the first's last.
        Trajectory stream = in;
        Trajectory next = on;
        next.times.erase(next.times.begin());
        next.positions.erase(next.positions.begin());
        next.velocities.erase(next.velocities.begin());
        next.accelerations.erase(next.accelerations.begin());
        stream.append(std::move(next));
        testing::ValidityTolerances both;
        both.collisions = false;
        faults = check_trajectory_validity(stream, *environment, c.arm, c.from, c.to, dt, both);
        EXPECT_TRUE(faults.empty()) << testing::joined_faults(faults);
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
