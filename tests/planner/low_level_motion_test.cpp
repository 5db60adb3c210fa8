#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <velkor/error.hpp>
#include <velkor/planner.hpp>
#include <velkor/thin_intermediate_positions.hpp>

#include "planner/ur5e_scene.hpp"
#include "support/trajectory_validity.hpp"

namespace velkor {
namespace {

using Joints = std::vector<double>;
using testing::check_trajectory_validity;
using testing::ur5e_above_table;

Joints const ur5e_right{-0.4, -1.8, 1.9, -1.67, -1.57, -0.3};

Joints along(Joints const& a, Joints const& b, double s) {
    Joints q(a.size());
    for (std::size_t j = 0; j < a.size(); ++j) q[j] = a[j] + s * (b[j] - a[j]);
    return q;
}

// The closest any sample comes to q (largest joint difference).
double closest_approach(Trajectory const& t, Joints const& q) {
    double closest = INFINITY;
    for (auto const& p : t.positions) {
        double d = 0;
        for (std::size_t j = 0; j < q.size(); ++j) d = std::max(d, std::abs(p[j] - q[j]));
        closest = std::min(closest, d);
    }
    return closest;
}

class LowLevel : public ::testing::Test {
protected:
    LowLevelMotion motion(Joints const& start, Joints const& goal) const {
        LowLevelMotion m("sweep", scene.arm);
        m.start.position = start;
        m.goal.position = goal;
        return m;
    }

    testing::Ur5eScene scene;
    Planner planner{scene.environment};
};

// Trajectories of several kinds of request keep every limit, start and end
// at rest where asked, and pass the positions they were given.
TEST_F(LowLevel, PlansWithinTheLimitsThroughTheGivenPositions) {
    struct Case {
        char const* name;
        std::function<void(LowLevelMotion&)> change;
        std::vector<Joints> passed;  // positions the trajectory must come close to
    };
    // A detour off the straight line, then many positions on a bent line.
    Joints const detour{0.0, -1.5, 1.6, -1.67, -1.2, 0.0};
    std::vector<Joints> bent;
    for (int k = 1; k <= 30; ++k) {
        double const s = k / 31.0;
        Joints q = along(ur5e_above_table, ur5e_right, s);
        q[4] += 0.4 * std::sin(M_PI * s);
        bent.push_back(q);
    }
    std::vector<Case> const cases = {
        {"direct", [](LowLevelMotion&) {}, {}},
        {"one detour", [&](LowLevelMotion& m) { m.intermediate_positions = {detour}; }, {detour}},
        {"thirty positions, thinned out", [&](LowLevelMotion& m) { m.intermediate_positions = bent; },
         {bent[14]}},
        {"minimum duration", [](LowLevelMotion& m) { m.minimum_duration = 4.0; }, {}},
        {"time synchronisation", [](LowLevelMotion& m) { m.synchronization = LowLevelMotion::Time; }, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        LowLevelMotion m = motion(ur5e_above_table, ur5e_right);
        c.change(m);
        planner.last_calculation_result = -1;
        auto const t = planner.plan(m);
        ASSERT_TRUE(t);
        EXPECT_EQ(planner.last_calculation_result, 0);
        EXPECT_EQ(t->motion, "sweep");
        auto const faults = check_trajectory_validity(*t, *scene.environment, scene.arm, ur5e_above_table, ur5e_right,
                                                      planner.delta_time);
        // A low-level motion is not checked for collisions; these pass above the table.
        EXPECT_TRUE(faults.empty()) << faults.front();
        for (auto const& q : c.passed) EXPECT_LT(closest_approach(*t, q), 0.02);
        if (m.minimum_duration) EXPECT_GE(t->duration, *m.minimum_duration - 1e-9);
        // The robot the motion was built with now stands where the trajectory ends, at the goal.
        EXPECT_EQ(scene.arm->joint_position, t->positions.back());
        for (std::size_t j = 0; j < 6; ++j) EXPECT_NEAR(scene.arm->joint_position[j], ur5e_right[j], 1e-8);
    }
}

// A start and goal in motion are kept, within the limits.
TEST_F(LowLevel, StartsAndEndsInTheGivenStates) {
    LowLevelMotion m = motion(ur5e_above_table, ur5e_right);
    m.start.velocity = {0.3, 0, 0, 0, 0, 0};
    m.goal.velocity = {0, 0.2, 0, 0, 0, 0};
    m.goal.acceleration = {0, 0, 0, 0, 0, 0};  // set; the start's acceleration is left empty: at rest
    auto const t = planner.plan(m);
    ASSERT_TRUE(t);
    for (std::size_t j = 0; j < 6; ++j) {
        EXPECT_NEAR(t->positions.front()[j], ur5e_above_table[j], 1e-9);
        EXPECT_NEAR(t->velocities.front()[j], m.start.velocity[j], 1e-9);
        EXPECT_NEAR(t->positions.back()[j], ur5e_right[j], 1e-8);
        EXPECT_NEAR(t->velocities.back()[j], m.goal.velocity[j], 1e-8);
        EXPECT_NEAR(t->accelerations.front()[j], 0.0, 1e-9);
    }
    testing::ValidityTolerances moving;
    moving.rest_at_start = false;
    moving.rest_at_end = false;
    auto const faults = check_trajectory_validity(*t, *scene.environment, scene.arm, ur5e_above_table, ur5e_right,
                                                  planner.delta_time, moving);
    EXPECT_TRUE(faults.empty()) << testing::joined_faults(faults);
}

// A start a little beyond a velocity limit (a measured state, or one left by
// a lower speed override) is braked back within it, as a start beyond a
// position limit is; the low-level motion refused it as a trajectory that
// would exceed the limit, for the samples of its own start.
TEST_F(LowLevel, AStartBeyondTheVelocityLimitIsBroughtBack) {
    double const limit = scene.arm->get_max_velocity()[0];
    double const jerk = scene.arm->get_max_jerk()[0];
    for (double const over : {1.001, 1.2}) {
        for (double const acceleration : {0.0, 2.0, -2.0}) {
            SCOPED_TRACE(::testing::Message() << over << " times the limit, accelerating at " << acceleration);
            LowLevelMotion m = motion(ur5e_above_table, ur5e_right);
            m.start.velocity = {over * limit, 0, 0, 0, 0, 0};
            m.start.acceleration = {acceleration, 0, 0, 0, 0, 0};
            auto const t = planner.plan(m);
            ASSERT_TRUE(t);
            EXPECT_EQ(t->velocities.front()[0], m.start.velocity[0]);
            for (std::size_t j = 0; j < 6; ++j) EXPECT_NEAR(t->positions.back()[j], ur5e_right[j], 1e-8);
            // Never faster than the start forces, and within the limit once back.
            double const reach =
                std::max(over * limit, over * limit + acceleration * std::abs(acceleration) / (2 * jerk));
            bool back = false;
            for (std::size_t k = 0; k < t->velocities.size(); ++k) {
                double const v = std::abs(t->velocities[k][0]);
                EXPECT_LE(v, reach * (1 + 1e-9)) << "sample " << k;
                back = back || v <= limit;
                if (back) EXPECT_LE(v, limit * (1 + 1e-9)) << "sample " << k;
            }
            EXPECT_TRUE(back);
        }
    }
}

// Without synchronisation a joint that reaches its goal first carries on at
// its goal velocity until the others arrive: the robot is left where the
// trajectory ends, past that joint's goal (it was posed at the goal, so the
// collision world no longer showed where the robot is).
TEST_F(LowLevel, TheRobotIsLeftWhereTheTrajectoryEnds) {
    LowLevelMotion m = motion(ur5e_above_table, ur5e_right);
    m.synchronization = LowLevelMotion::None;
    m.goal.velocity = {0, 0, 0, 0, 0, 0.5};
    m.minimum_duration = 2.0;
    auto const t = planner.plan(m);
    ASSERT_TRUE(t);
    EXPECT_GT(std::abs(t->positions.back()[5] - ur5e_right[5]), 0.1);
    EXPECT_EQ(scene.arm->joint_position, t->positions.back());
}

// Every kind of unusable request is a VelkorError with its message, never a
// trajectory; the planner does not report success for it.
TEST_F(LowLevel, UnusableRequestsAreErrors) {
    auto const& limits = scene.arm->max_position;
    Joints beyond = ur5e_right;
    beyond[1] = limits[1] + 0.1;
    Joints near_limit = ur5e_above_table;
    near_limit[0] = limits[0] - 0.01;
    struct Case {
        char const* name;
        std::function<void(LowLevelMotion&)> change;
        std::string message;
        bool calculated;  // the generator ran (and failed)
    };
    std::vector<Case> const cases = {
        {"start size",
         [](LowLevelMotion& m) {
             m.start.position = {0, 0, 0};
         },
         "Start waypoint has different degrees of freedom (3) than the robot (6).", false},
        {"goal size", [](LowLevelMotion& m) { m.goal.position.push_back(0.0); },
         "Goal waypoint has different degrees of freedom (7) than the robot (6).", false},
        {"start velocity size", [](LowLevelMotion& m) { m.start.velocity = {0.1}; },
         "Start velocity has different degrees of freedom (1) than the robot (6).", false},
        {"goal acceleration size", [](LowLevelMotion& m) { m.goal.acceleration = {0, 0, 0, 0, 0, 0, 0, 0}; },
         "Goal acceleration has different degrees of freedom (8) than the robot (6).", false},
        {"intermediate size",
         [](LowLevelMotion& m) {
             m.intermediate_positions = {{0.1, 0.2}};
         },
         "Intermediate waypoint has different degrees of freedom (2) than the robot (6).", false},
        {"not finite", [](LowLevelMotion& m) { m.goal.position[2] = NAN; },
         "Goal waypoint [-0.4, -1.8, nan, -1.67, -1.57, -0.3] is not finite.", false},
        {"goal beyond a limit", [&](LowLevelMotion& m) { m.goal.position = beyond; },
         "Goal position [-0.4, 6.383, 1.9, -1.67, -1.57, -0.3] is outside of the robot's limits of "
         "[-6.283, -6.283, -3.142, -6.283, -6.283, -6.283] and [6.283, 6.283, 3.142, 6.283, 6.283, 6.283].",
         false},
        {"goal velocity above the limit", [](LowLevelMotion& m) { m.goal.velocity = {10, 0, 0, 0, 0, 0}; },
         "The low-level motion 'sweep' is not a valid input of the trajectory generator: its goal velocity is "
         "beyond the joint velocity limits.",
         true},
        {"goal acceleration above the limit", [](LowLevelMotion& m) { m.goal.acceleration = {0, 0, 0, 0, -90, 0}; },
         "The low-level motion 'sweep' is not a valid input of the trajectory generator: its goal acceleration is "
         "beyond the joint acceleration limits.",
         true},
        // Braking at full jerk into this acceleration, the joint was faster than its limit just before.
        {"goal acceleration after a velocity limit",
         [](LowLevelMotion& m) {
             m.goal.velocity = {0, 0, 0, 3.0, 0, 0};
             m.goal.acceleration = {0, 0, 0, -10.0, 0, 0};
         },
         "The low-level motion 'sweep' is not a valid input of the trajectory generator: its goal acceleration "
         "cannot be reached without passing a joint velocity limit.",
         true},
        {"minimum duration with intermediate positions",
         [](LowLevelMotion& m) {
             m.minimum_duration = 3.0;
             m.intermediate_positions = {{0.0, -1.5, 1.6, -1.67, -1.2, 0.0}};
         },
         "The low-level motion 'sweep' is not a valid input of the trajectory generator: intermediate positions "
         "cannot be combined with a minimum duration.",
         true},
        {"discrete durations with intermediate positions",
         [](LowLevelMotion& m) {
             m.duration_discretization = LowLevelMotion::Discrete;
             m.intermediate_positions = {{0.0, -1.5, 1.6, -1.67, -1.2, 0.0}};
         },
         "The low-level motion 'sweep' is not a valid input of the trajectory generator: intermediate positions "
         "cannot be combined with discrete durations.",
         true},
        {"overshooting a limit",
         [&](LowLevelMotion& m) {
             m.start.position = near_limit;
             m.start.velocity = {3.0, 0, 0, 0, 0, 0};
         },
         "The low-level motion 'sweep' would leave the joint position limits.", true},
        // Without synchronisation a joint that arrives early carries on at
        // its goal velocity and acceleration until the slowest one arrives.
        {"carrying on past a position limit",
         [](LowLevelMotion& m) {
             m.synchronization = LowLevelMotion::None;
             m.goal.velocity = {0, 0, 0, 0, 0, 0.5};
             m.minimum_duration = 30.0;
         },
         "The low-level motion 'sweep' would leave the joint position limits.", true},
        {"carrying on past a velocity limit",
         [](LowLevelMotion& m) {
             m.synchronization = LowLevelMotion::None;
             m.goal.velocity = {0, 0, 0, 0, 0, 0.5};
             m.goal.acceleration = {0, 0, 0, 0, 0, 2.0};
             m.minimum_duration = 2.0;
         },
         "The low-level motion 'sweep' would exceed the joint velocity limits.", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        LowLevelMotion m = motion(ur5e_above_table, ur5e_right);
        c.change(m);
        planner.last_calculation_result = 0;
        try {
            planner.plan(m);
            ADD_FAILURE() << "no error";
        } catch (VelkorError const& e) {
            EXPECT_EQ(e.category, "planner");
            EXPECT_EQ(e.message, c.message);
        }
        EXPECT_EQ(planner.last_calculation_result, c.calculated ? -1 : 0);
    }
}

// Positions on the straight joint-space line are dropped; 24 positions reach
// the generator as they are, 25 are thinned.
TEST(LowLevelThinning, DropsPositionsOnTheLineBetweenKeptOnes) {
    tervak::Tervak const generator{tervak::Calculator(2), 0, 2, 0.01};
    tervak::InputParameter input(2);
    input.current_position = {0.0, 0.0};
    input.target_position = {1.0, 2.0};
    // Two positions on the line from the start towards the goal, a corner,
    // and two on the line from the corner to the goal: the last position
    // before the corner and the corner are kept.
    input.intermediate_positions = {{0.25, 0.5}, {0.5, 1.0}, {0.6, 0.2}, {0.7, 0.65}, {0.8, 1.1}};
    auto const kept = motion::thin_intermediate_positions(generator, input, {1e-9, 1e-9});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], (Joints{0.5, 1.0}));
    EXPECT_EQ(kept[1], (Joints{0.6, 0.2}));

    // A joint that does not move between the ends never rejects a point.
    input.target_position = {1.0, 0.0};
    input.intermediate_positions = {{0.5, 0.0}};
    EXPECT_TRUE(motion::thin_intermediate_positions(generator, input, {1e-9, 1e-9}).empty());
}

TEST_F(LowLevel, LongListsAreThinnedBeforeTheGenerator) {
    for (int count : {24, 25, 60}) {
        SCOPED_TRACE(count);
        LowLevelMotion m = motion(ur5e_above_table, ur5e_right);
        // Every position on the straight line: thinned lists leave none, so
        // the result is the direct trajectory.
        for (int k = 1; k <= count; ++k) m.intermediate_positions.push_back(along(ur5e_above_table, ur5e_right, k / (count + 1.0)));
        auto const t = planner.plan(m);
        ASSERT_TRUE(t);
        auto const direct = planner.plan(motion(ur5e_above_table, ur5e_right));
        if (count == 24) {
            EXPECT_GT(t->duration, direct->duration);  // stops (nearly) at each of the 24
        } else {
            EXPECT_NEAR(t->duration, direct->duration, 1e-12);
        }
    }
}

}  // namespace
}  // namespace velkor
